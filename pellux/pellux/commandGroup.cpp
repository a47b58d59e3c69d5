/*
 * Runs a list of commands as one undo step: redo walks the list forward and undo walks it
 * backward, so each command is undone over the state the later ones left. add merges a new command
 * into the last one when that command accepts it.
 */
#include "pellux/commandGroup.h"

#include <algorithm>

CommandGroup::CommandGroup(const QString& name) : name_(name) {}

CommandGroup::~CommandGroup() = default;

void CommandGroup::redo() {
    for (const CommandPtr& command : commands_) command->redo();
}

void CommandGroup::undo() {
    for (auto it = commands_.rbegin(); it != commands_.rend(); ++it) (*it)->undo();
}

bool CommandGroup::isValid() const {
    return !commands_.empty();
}

bool CommandGroup::modifiesDocument() const {
    return modifiedCount_ != 0;
}

bool CommandGroup::isUndoable() const {
    return std::all_of(commands_.begin(), commands_.end(),
                       [](const CommandPtr& c) { return c->isUndoable(); });
}

void CommandGroup::add(const CommandPtr& command) {
    if (!command) return;
    // A command the last one absorbs is not stored, but it still raises the modified count below,
    // so modifiedCount_ can exceed commands_.size().
    if (commands_.empty() || !commands_.back()->mergeWith(command)) commands_.push_back(command);
    if (command->modifiesDocument()) ++modifiedCount_;
}
