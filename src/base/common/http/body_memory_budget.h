#pragma once
// The memory the request bodies being read and parsed may take together. One body is bounded by the
// payload limit and the tree limit, but the server serves many connections at once: without a shared bound,
// a few dozen large bodies sent together would take all the memory there is. Each request with a body takes
// its share as the memory is needed: its text piece by piece as it arrives, then the room its tree may take
// once the text is whole; it gives the share back once its route function has returned (its answer made, not
// yet written). A request that finds no room waits its turn, and is refused when none comes in time. A body
// that declares a length and sends little of it holds only what it sent: bodies that never arrive cannot keep
// the others waiting. Only the room the first holders may still need is kept from those after them, so that
// bodies read at once never each hold part of the budget waiting for more that none would give back.
#include <chrono>
#include <cstddef>

namespace base::common::http {

class BodyMemoryBudget {
  public:
    // What the bodies may take together: room for the largest body and tree one request may hold, and for
    // the small bodies of everyone else beside it.
    static constexpr std::size_t DEFAULT_BYTES = std::size_t{1024} * 1024 * 1024;
    // How long a request waits for room, in all, before it is refused.
    static constexpr std::chrono::seconds DEFAULT_WAIT{30};

    // What a test run may set for its server child, through these environment variables: the budget in
    // MiB and the wait in milliseconds (DEFAULT_BYTES and DEFAULT_WAIT otherwise).
    static constexpr char BYTES_ENV[] = "KESTREL_BODY_MEMORY_MB";
    static constexpr char WAIT_ENV[] = "KESTREL_BODY_MEMORY_WAIT_MS";
    // Reads them; call once at start, before serving.
    static void readFromEnvironment();

    static std::size_t bytes();

    // The share of the request the calling thread serves, given back when the scope ends: one scope
    // around the reading and handling of each request with a body, which ends when the answer is made, before
    // the library writes it.
    class Scope {
      public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // The most the calling thread's request may take in all (its body's text and the most its tree may take),
    // said before its first take: while it holds a share, the requests after it take no part of that room, so
    // that the first holder can always go on and the shares never pass the budget while bodies come at once.
    static void claim(std::size_t bytes);
    // Takes `bytes` more for the calling thread's request (inside a Scope), in turn: requests take their turns
    // in the order of their first take, so a request that already holds a share goes before those that came
    // after it. Waits while the bodies being read hold too much for it (what they hold and the room kept for
    // the ones before it that claimed theirs), up to what is left of the request's wait. A `small` share (of a
    // body below the size from which bodies are weighed, as the UI's are) waits only for the small ones before
    // it and for a large one that has room: it goes past a large one that waits for more room than is left, so
    // that a large body waiting holds up no small request. A request that claimed more than the whole budget
    // (a test's small budget) has no room kept: when every request that holds a share waits for more, the first
    // in line takes its share whatever is left, so that such bodies never hold each other up for good, and a
    // share larger than the whole budget is taken once nothing else is held. Otherwise the shares never pass
    // the budget. False when no room came in time: nothing is taken.
    static bool take(std::size_t bytes, bool small);
    // Lowers the calling thread's share, and what it claimed, to `bytes`, once what its body takes is known (a
    // body weighed before its tree is built); never raises them.
    static void lowerTo(std::size_t bytes);
    // How long the calling thread's request has waited for room so far: time its body's deadline does not
    // count.
    static std::chrono::milliseconds waited();
};

}  // namespace base::common::http
