/*
 * Keeps the requester per thread. Scope saves the previous one and restores it, so nested scopes
 * unwind in order.
 */
#include "protocol/requester.h"

namespace {
thread_local Requester::Id currentRequester = 0;
}

Requester::Id Requester::current() { return currentRequester; }

Requester::Scope::Scope(Id id) : previous_(currentRequester) { currentRequester = id; }

Requester::Scope::~Scope() { currentRequester = previous_; }
