// How the end-to-end tests' clipboard owners answer a paste, read from the
// command line: FILE DELAY-MS SPLIT PAUSE-MS END [FORMATS]. The owner waits
// DELAY-MS before it sends anything, sends the first SPLIT bytes of FILE,
// waits PAUSE-MS, and then ends as END says: "whole" sends the rest, "close"
// withdraws its offer and stops sending, "die" kills the owner outright, and
// "endless" sends the rest and then FILE again and again, as a runaway
// program would, until the paste stops reading. "again", for the owners that
// answer through a pipe, closes the first pipe it is handed without a byte,
// as a compositor does with a request it lost on the way, and answers the
// next paste in full. FORMATS "text" (the default) offers UTF-8 text, "image"
// a PNG image only.
//
// An owner prints "ready" once it holds the clipboard, "asked" when a paste
// asks for the text, "lost" once it has closed a pipe it was to lose,
// "sent BYTES MS" once it has sent all of it, MS after it was asked, and,
// sending endlessly, "stopped BYTES MS" once the paste has stopped reading,
// BYTES sent in all.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>

struct OwnerPlan {
    std::string text;
    std::chrono::milliseconds delay{};
    std::size_t split = 0;
    std::chrono::milliseconds pause{};
    enum class End { Whole, Close, Die, Endless } end = End::Whole;
    bool image = false;
    // The first pipe is closed without a byte ("again").
    bool loseFirst = false;
    std::chrono::steady_clock::time_point asked;

    static OwnerPlan fromArguments(int argc, char* argv[]) {
        if (argc != 6 && argc != 7) {
            std::fputs("usage: owner FILE DELAY-MS SPLIT PAUSE-MS whole|close|die|endless|again "
                       "[text|image]\n",
                       stderr);
            std::exit(2);
        }
        OwnerPlan plan;
        // In one read: a byte at a time, a whole sheet took seconds in a
        // sanitizer build on a busy machine, longer than a test waits for
        // the owner to take the clipboard.
        std::error_code error;
        const auto size = std::filesystem::file_size(argv[1], error);
        std::ifstream file(argv[1], std::ios::binary);
        plan.text.resize(error ? 0 : size);
        if (error || !file.read(plan.text.data(), static_cast<std::streamsize>(size))) {
            std::fprintf(stderr, "owner: cannot read %s\n", argv[1]);
            std::exit(2);
        }
        plan.delay = std::chrono::milliseconds(std::atol(argv[2]));
        plan.split = std::min<std::size_t>(std::strtoul(argv[3], nullptr, 10), plan.text.size());
        plan.pause = std::chrono::milliseconds(std::atol(argv[4]));
        const std::string end = argv[5];
        plan.end = end == "close"     ? End::Close
                   : end == "die"     ? End::Die
                   : end == "endless" ? End::Endless
                                      : End::Whole;
        plan.loseFirst = end == "again";
        if (plan.end == End::Endless && plan.text.empty()) {
            std::fputs("owner: nothing to send again and again in an empty FILE\n", stderr);
            std::exit(2);
        }
        plan.image = argc == 7 && std::string(argv[6]) == "image";
        return plan;
    }

    static void say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    void markAsked() {
        asked = std::chrono::steady_clock::now();
        say("asked");
    }

    void sayDone() const { sayBytes("sent", text.size()); }
    void sayStopped(std::size_t sent) const { sayBytes("stopped", sent); }

    // Sending endlessly: the next at most `most` bytes, from `at` in FILE
    // repeated without end, and `at` moved past them.
    std::string_view nextRound(std::size_t& at, std::size_t most) const {
        const std::string_view piece(text.data() + at, std::min(most, text.size() - at));
        at = (at + piece.size()) % text.size();
        return piece;
    }

    void sayBytes(const char* what, std::size_t bytes) const {
        using namespace std::chrono;
        say(std::string(what) + " " + std::to_string(bytes) + " " +
            std::to_string(duration_cast<milliseconds>(steady_clock::now() - asked).count()));
    }

    static void wait(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

    // Answers a paste through the pipe fd as the plan says, closing it;
    // withdraw() takes the owner's offer back, for an end of "close".
    template <typename Withdraw> void answer(int fd, Withdraw withdraw) {
        markAsked();
        wait(delay);
        if (std::exchange(loseFirst, false)) {
            ::close(fd);
            say("lost");
            return;
        }
        bool reading = writeAll(fd, text.data(), split);
        wait(pause);
        switch (end) {
        case End::Whole:
            reading = reading && writeAll(fd, text.data() + split, text.size() - split);
            ::close(fd);
            if (reading) {
                sayDone();
            }
            break;
        case End::Close:
            // The clipboard empties before the pipe closes, as when a program
            // quits in the middle of handing its text over.
            withdraw();
            ::close(fd);
            say("closed");
            break;
        case End::Die:
            std::raise(SIGKILL);
            break;
        case End::Endless: {
            std::size_t sent = split;
            // Whole rounds of FILE at a time, so that each write fills the pipe.
            for (std::size_t at = sent % text.size(); reading;) {
                const std::string_view part = nextRound(at, text.size());
                reading = writeAll(fd, part.data(), part.size());
                sent += reading ? part.size() : 0;
            }
            ::close(fd);
            sayStopped(sent);
            break;
        }
        }
    }

    // Mutter hands the owner a pipe of its own that does not block, and
    // copies it into the reader's: a full pipe is waited on.
    static bool writeAll(int fd, const char* bytes, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(fd, bytes, size);
            if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd writable{fd, POLLOUT, 0};
                ::poll(&writable, 1, -1);
                continue;
            }
            if (written < 0) {
                return false; // the reader gave up
            }
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }
};
