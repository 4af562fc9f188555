// After a won match with the link kept: both sides' word on a rematch.
#include "net_phases.h"
#include "translation.h"

#include <chrono>

using Clock = std::chrono::steady_clock;

bool look_at_rematch(NetLink* link, RematchWait& wait) {
    if (wait.ended) {
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (now - wait.last_sent > std::chrono::milliseconds(KEEP_ALIVE_MS) ||
        wait.mine != wait.sent_mine) {
        send_message(link, encode_rematch(wait.mine), true);
        flush_link(link);
        wait.last_sent = now;
        wait.sent_mine = wait.mine;
    }
    LinkNews news;
    while (next_news(link, news, 0)) {
        if (news.kind == LinkNewsKind::ended) {
            wait.ended = true;
            wait.text = reason_text(news.reason);
            end_link(link, EndReason::left, 0);
            return false;
        }
        if (news.kind != LinkNewsKind::message) {
            continue;
        }
        wait.last_heard = now;
        bool wanted = false;
        if (decode_rematch(news.data.data(), news.data.size(), wanted)) {
            wait.theirs = wanted;
        } else if (decode_start(news.data.data(), news.data.size())) {
            wait.start_heard = true;
        }
    }
    if (now - wait.last_heard > std::chrono::milliseconds(QUIET_END_MS)) {
        wait.ended = true;
        wait.text = tr(LOST_TEXT);
        end_link(link, EndReason::lost, 0);
        return false;
    }
    return true;
}

bool rematch_agreed(const RematchWait& wait, bool hosting) {
    // The joining side starts it (its word, as for the first match) once
    // both have chosen it; the host once that word has come, which the
    // joining side sends only then.
    return !wait.ended && wait.mine && (hosting ? wait.start_heard : wait.theirs);
}

void leave_kept_link(NetLink* link) {
    end_link(link, EndReason::left, CLOSE_LINGER_MS);
}
