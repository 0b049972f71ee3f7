#pragma once
// Calls onto the user-interface thread.
#include <functional>

namespace vorka {

bool NaThreadUI();

// Runs fn on the UI thread and waits for it; runs it directly when already
// there. An exception thrown by fn is rethrown in the caller.
void ExecutarNaThreadUI(const std::function<void()>& fn);

// Queues fn on the UI thread and returns at once. Exceptions go to the
// installed handler.
void EnfileirarNaThreadUI(std::function<void()> fn);

}  // namespace vorka
