/*
 * Runs each state change under the command mutex, but sends both wake-ups without taking it.
 */
#include "protocol/main_thread_listener.h"

namespace korvane {

MainThreadListener::MainThreadListener(std::mutex& mutex, std::condition_variable& signal)
    : command_mutex(mutex), command_signal(signal) {}

void MainThreadListener::record_state(const std::function<void()>& change) {
    const std::lock_guard<std::mutex> guard(command_mutex);
    // Runs with the mutex held, so it must not lock it again.
    change();
}

void MainThreadListener::new_best_move() { command_signal.notify_all(); }

void MainThreadListener::search_finished() { command_signal.notify_all(); }

}  // namespace korvane
