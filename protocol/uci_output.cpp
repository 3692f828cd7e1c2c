#include "protocol/uci_output.h"

#include <chrono>
#include <string>

namespace korvane {

namespace {

// Tells apart the lines of engines that share one debug log; only the low bits of the wall
// clock, read in microseconds.
std::int32_t draw_instance_number() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch);
    return std::int32_t(std::uint64_t(micros.count()) * 1000 & 511);
}

}  // namespace

UciOutput::UciOutput(std::ostream& output_)
    : output(output_), instance_number(draw_instance_number()) {}

void UciOutput::say(std::string_view text) {
    say_unlogged(text);
    if (debug_enabled)
        log_line("engine_" + std::to_string(instance_number) + " -> " + std::string(text));
}

void UciOutput::say_unlogged(std::string_view text) { output << text << std::endl; }

void UciOutput::write(std::string_view text) { output << text << std::flush; }

void UciOutput::log_line(std::string_view text) {
    if (debug_enabled)
        debug_log.write(text);
}

void UciOutput::set_debug(bool on) {
    debug_enabled = on;
    debug_log.set_search_logs(on);
    if (on)
        debug_log.open();
    else
        debug_log.close();
}

}  // namespace korvane
