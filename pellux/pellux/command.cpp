/*
 * Defaults for a plain edit: valid, modifying, undoable, not transparent, and never merging with
 * the next command.
 */
#include "pellux/command.h"

Command::~Command() = default;

bool Command::isValid() const {
    return true;
}

bool Command::modifiesDocument() const {
    return true;
}

bool Command::isUndoable() const {
    return true;
}

bool Command::isTransparent() const {
    return false;
}

bool Command::mergeWith(const CommandPtr&) {
    return false;
}
