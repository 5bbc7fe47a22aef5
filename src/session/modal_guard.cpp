/*
 * Signals each Scope's start and end through one shared tracker; nested scopes are left for
 * listeners to count.
 */
#include "session/modal_guard.h"

namespace zarvo {

ModalTracker& ModalTracker::instance() {
    static ModalTracker tracker;
    return tracker;
}

ModalTracker::Scope::Scope() {
    emit instance().opened();
}

ModalTracker::Scope::~Scope() {
    emit instance().closed();
}

}  // namespace zarvo
