#pragma once

// Several commands that undo and redo as one step, under one name.

#include <vector>

#include "pellux/command.h"

class CommandGroup : public Command {
    Q_OBJECT

public:
    explicit CommandGroup(const QString& name);
    ~CommandGroup() override;

    QString text() const override { return name_; }
    // Every command, first to last.
    void redo() override;
    // Every command, last to first.
    void undo() override;
    // True when it holds at least one command.
    bool isValid() const override;
    bool modifiesDocument() const override;
    // True when every command is (an empty group is).
    bool isUndoable() const override;

    // Appends the command unless the last one absorbs it; either way it counts when it
    // modifies the document.
    void add(const CommandPtr& command);

    // How many of its commands modify the document.
    int modifiedCount() const { return modifiedCount_; }
    const std::vector<CommandPtr>& commands() const { return commands_; }

private:
    QString name_;
    int modifiedCount_ = 0;
    std::vector<CommandPtr> commands_;
};
