#pragma once

// One user edit of the document, performed and recorded by the undo history. A command lives
// as long as a CommandPtr holds it. Subclasses give the text, redo and undo; the other answers
// have defaults that suit a plain edit.

#include <QObject>
#include <QString>

#include "pellux/handles.h"

class Command : public QObject, public RefCountBase {
    Q_OBJECT

public:
    Command() = default;
    ~Command() override;

    virtual QString text() const = 0;
    // Performs the command; also its first execution.
    virtual void redo() = 0;
    virtual void undo() = 0;
    // False makes the undo history ignore the command entirely.
    virtual bool isValid() const;
    // Counted in the history's modified counter.
    virtual bool modifiesDocument() const;
    // False erases the undo history instead of recording the command.
    virtual bool isUndoable() const;
    // Undo and redo pass over transparent commands to the next one.
    virtual bool isTransparent() const;
    // True when this command, already recorded, has absorbed `next`, which is then not
    // recorded.
    virtual bool mergeWith(const CommandPtr& next);
};
