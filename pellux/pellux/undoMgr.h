#pragma once

// The undo history of a filter run. Every edit of the document is a command handed to
// execute(), which performs it and records it: consecutive commands may merge into one step,
// commands between beginGroup() and endGroup() become one step, transparent commands are
// undone and redone together with the next one, and a command that cannot be undone erases the
// history. At most maxEvents() steps are kept. changed() tells the window to update its Undo
// and Redo actions.

#include <QObject>
#include <cstddef>
#include <vector>

#include "pellux/commandGroup.h"
#include "pellux/singleton.h"

class UndoMgr : public QObject, public Singleton<UndoMgr> {
    Q_OBJECT

public:
    // Empty history; sets the maximum number of steps back to 50.
    UndoMgr();
    ~UndoMgr() override;

    // Opens a group; nested calls only deepen it, their commands join the outermost group.
    virtual void beginGroup(const QString& name);
    // Performs a valid command and records it (or adds it to the open group).
    virtual void execute(const CommandPtr& command);
    // Closes a group; the outermost one is recorded as one step when it holds commands. A
    // call without an open group is ignored.
    virtual void endGroup();
    // Drops the open group without recording it; its commands stay performed.
    virtual void discardGroup();

    // The topmost command of the stack that is not transparent, or null. Undo and Redo are
    // offered exactly while these are not null.
    CommandPtr undoCommand() const;
    CommandPtr redoCommand() const;

    const std::vector<CommandPtr>& undoStack() const { return undoStack_; }
    const std::vector<CommandPtr>& redoStack() const { return redoStack_; }
    int groupDepth() const { return groupDepth_; }
    // Document-modifying commands performed minus those undone.
    int modifiedCount() const { return modified_; }
    static size_t maxEvents() { return maxEvents_; }

signals:
    void changed();

public slots:
    // One user step back: the topmost command and the transparent ones above it.
    void undo();
    void redo();
    // Steps back until the target has been undone; a target not on the stack undoes all.
    void undo(const CommandPtr& target);
    void redo(const CommandPtr& target);
    // Empties both stacks and the modified counter. An open group stays open.
    void clear();
    void clearModified();
    // Takes effect at the next execute or endGroup.
    void setMaxEvents(size_t count);

private:
    // How much the command counts in the modified counter.
    static int weight(const Command& command);
    // Moves the topmost command of `from` to `to`, undoing or redoing it; false when `from` is
    // empty. `moved` is the command.
    bool undoOne(CommandPtr* moved);
    bool redoOne(CommandPtr* moved);
    void record(const CommandPtr& command);
    void trim();

    std::vector<CommandPtr> undoStack_;
    std::vector<CommandPtr> redoStack_;
    int groupDepth_ = 0;
    RefPtr<CommandGroup> openGroup_;
    int modified_ = 0;

    inline static size_t maxEvents_ = 50;
};
