#pragma once
// Calls onto the user-interface thread.
#include <functional>

namespace vorka {

bool NaThreadUI();

// Runs fn on the UI thread and waits for it; runs it directly when already
// there. An exception thrown by fn is rethrown in the caller. Answers false,
// without running fn, when the UI thread is not taking such calls (see
// TRecusaThreadUI): a worker never blocks on a UI thread that waits for it
// or whose loop is gone.
bool ExecutarNaThreadUI(const std::function<void()>& fn);

// Queues fn on the UI thread and returns at once. Exceptions go to the
// installed handler.
void EnfileirarNaThreadUI(std::function<void()> fn);

// While one lives (made on the UI thread), waiting calls of
// ExecutarNaThreadUI are refused: those already waiting return at once and
// new ones do not wait. The UI thread holds one while it waits for worker
// threads.
class TRecusaThreadUI {
public:
    TRecusaThreadUI();
    ~TRecusaThreadUI();
    TRecusaThreadUI(const TRecusaThreadUI&) = delete;
    TRecusaThreadUI& operator=(const TRecusaThreadUI&) = delete;
};

}  // namespace vorka
