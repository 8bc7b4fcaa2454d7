/*
 * Decides what each said line becomes: say writes the counts of finished windows first, then
 * counts a line whose level and text match a watched one, or else watches it anew and passes it
 * on.
 */
#include "core/log_repeats.h"

#include <algorithm>

LogRepeats::LogRepeats(uint32_t windowTicks, size_t remembered)
    : window_(windowTicks), remembered_(std::max<size_t>(remembered, 1)) {}

// Only a line held back at least once has a count to write, so a line said once leaves nothing
// behind.
void LogRepeats::flush(const Seen& s, std::vector<Line>& out) {
    if (s.repeats) out.push_back({s.level, s.text, s.repeats});
}

void LogRepeats::say(int level, const QByteArray& text, uint32_t now, std::vector<Line>& out) {
    // Windows that are over give their counts first, so the log stays in order.
    auto over = [&](const Seen& s) { return now - s.since >= window_; };
    for (const Seen& s : seen_)
        if (over(s)) flush(s, out);
    seen_.erase(std::remove_if(seen_.begin(), seen_.end(), over), seen_.end());

    for (Seen& s : seen_) {
        if (s.level == level && s.text == text) {
            ++s.repeats;
            return;
        }
    }
    // With the list full, the oldest line is dropped and any held-back count of it is written
    // first.
    if (seen_.size() >= remembered_) {
        flush(seen_.front(), out);
        seen_.erase(seen_.begin());
    }
    seen_.push_back({level, text, now, 0});
    out.push_back({level, text, 0});
}
