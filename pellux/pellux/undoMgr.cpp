/*
 * Keeps two stacks of shared command pointers. execute performs a command and pushes it onto the
 * undo stack, or into the open group. undo and redo perform commands while moving them between the
 * stacks, and recording anything new empties the redo stack. A modified counter goes up and down
 * by each command's weight as commands are performed and reversed. changed() follows recorded
 * executes, endGroup, undo, redo and clear.
 */
#include "pellux/undoMgr.h"

namespace {
constexpr size_t kDefaultMaxEvents = 50;

// Searches from the back, the top of the stack; a stack that holds only transparent commands gives
// null.
CommandPtr topmostOpaque(const std::vector<CommandPtr>& stack) {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (!(*it)->isTransparent()) return *it;
    return CommandPtr();
}
}  // namespace

UndoMgr::UndoMgr() : Singleton<UndoMgr>(this) {
    maxEvents_ = kDefaultMaxEvents;
}

UndoMgr::~UndoMgr() {
    openGroup_.reset();
    redoStack_.clear();
    undoStack_.clear();
}

int UndoMgr::weight(const Command& command) {
    if (!command.modifiesDocument()) return 0;
    // A group counts every modifying command it holds, whether run by execute, undo or redo,
    // so that the counter returns to where it was after undoing it.
    if (const auto* group = qobject_cast<const CommandGroup*>(&command))
        return group->modifiedCount();
    return 1;
}

void UndoMgr::beginGroup(const QString& name) {
    // Only the outermost call clears the redo stack and creates the group; inner calls only raise
    // the depth, e.g. depth 0 to 1 creates, 1 to 2 does nothing.
    if (groupDepth_++ != 0) return;
    redoStack_.clear();
    openGroup_ = new CommandGroup(name);
}

void UndoMgr::execute(const CommandPtr& command) {
    if (!command || !command->isValid()) return;
    // The command is performed and counted even inside a group, so the group's own weight later
    // has to match what was added here.
    command->redo();
    modified_ += weight(*command);
    if (groupDepth_ > 0 && openGroup_) {
        openGroup_->add(command);
        return;
    }
    redoStack_.clear();
    record(command);
    trim();
    emit changed();
}

void UndoMgr::record(const CommandPtr& command) {
    // A command that cannot be undone makes every earlier step unreachable, so the history is
    // emptied and the command itself is not kept.
    if (!command->isUndoable()) {
        undoStack_.clear();
        return;
    }
    // When the top command absorbs the new one, no new step is added.
    if (!undoStack_.empty() && undoStack_.back()->mergeWith(command)) return;
    undoStack_.push_back(command);
}

void UndoMgr::endGroup() {
    if (groupDepth_ <= 0) return;  // unmatched: no group to close
    if (--groupDepth_ != 0) return;
    // Moving the group out leaves openGroup_ null before recording, so a beginGroup issued from a
    // changed() receiver starts a fresh group.
    const RefPtr<CommandGroup> group = std::move(openGroup_);
    if (group && group->isValid()) {
        if (group->isUndoable())
            undoStack_.push_back(CommandPtr(group.get()));
        else
            undoStack_.clear();
    }
    trim();
    emit changed();
}

void UndoMgr::discardGroup() {
    openGroup_.reset();
    groupDepth_ = 0;
}

// Drops the oldest steps from the bottom: with 52 commands and a maximum of 50, the first 2 are
// erased.
void UndoMgr::trim() {
    if (undoStack_.size() > maxEvents_)
        undoStack_.erase(undoStack_.begin(),
                         undoStack_.begin() + std::ptrdiff_t(undoStack_.size() - maxEvents_));
}

CommandPtr UndoMgr::undoCommand() const {
    return topmostOpaque(undoStack_);
}

CommandPtr UndoMgr::redoCommand() const {
    return topmostOpaque(redoStack_);
}

bool UndoMgr::undoOne(CommandPtr* moved) {
    if (undoStack_.empty()) return false;
    CommandPtr command = std::move(undoStack_.back());
    undoStack_.pop_back();
    command->undo();
    modified_ -= weight(*command);
    redoStack_.push_back(command);
    *moved = command;
    return true;
}

bool UndoMgr::redoOne(CommandPtr* moved) {
    if (redoStack_.empty()) return false;
    CommandPtr command = std::move(redoStack_.back());
    redoStack_.pop_back();
    command->redo();
    modified_ += weight(*command);
    undoStack_.push_back(command);
    *moved = command;
    return true;
}

void UndoMgr::undo() {
    CommandPtr command;
    // Keeps stepping while the command just moved is transparent and the source stack still holds
    // commands, so a transparent command is moved together with the command beneath it.
    while (undoOne(&command) && command->isTransparent() && !undoStack_.empty()) {
    }
    emit changed();
}

void UndoMgr::redo() {
    CommandPtr command;
    while (redoOne(&command) && command->isTransparent() && !redoStack_.empty()) {
    }
    emit changed();
}

void UndoMgr::undo(const CommandPtr& target) {
    CommandPtr command;
    // Stops once the target has moved or the stack runs out; comparing raw pointers matches the
    // same command object.
    while (undoOne(&command) && command.get() != target.get()) {
    }
    emit changed();
}

void UndoMgr::redo(const CommandPtr& target) {
    CommandPtr command;
    while (redoOne(&command) && command.get() != target.get()) {
    }
    emit changed();
}

void UndoMgr::clear() {
    undoStack_.clear();
    redoStack_.clear();
    // Both stacks are empty, so no performed command is left to undo, and the counter restarts at
    // zero.
    modified_ = 0;
    emit changed();
}

void UndoMgr::clearModified() {
    modified_ = 0;
}

void UndoMgr::setMaxEvents(size_t count) {
    maxEvents_ = count;
}
