#pragma once

// The front end's side of the search's signals. The main thread holds the command lock
// whenever it handles commands or reports, so the search records its start and end under
// that lock: a pass of the main thread sees the search state and the stop request change
// together. Every signal wakes the main thread, which reports at the end of its pass.

#include <condition_variable>
#include <mutex>

#include "tree_search/search_listener.h"

namespace korvane {

class MainThreadListener final : public SearchListener {
public:
    MainThreadListener(std::mutex& command_mutex, std::condition_variable& command_signal);

    void record_state(const std::function<void()>& change) override;
    void new_best_move() override;
    void search_finished() override;

private:
    std::mutex& command_mutex;
    std::condition_variable& command_signal;
};

}  // namespace korvane
