#pragma once
// Memory that a step gives up, freed off the step's own time.
//
// A command-line run ends its process soon after its last step: the documents and contexts a step drops
// then need not hold up what follows (writing the results), and giving the heap back to the system just
// before the exit gains nothing. Once enabled (by the command line), release() hands an object to one
// background thread that destroys the objects in the order they came, and heapTrimWanted() says no. The
// process's exit does not wait for that thread. Not enabled (the server), release() destroys the object
// at once, in the caller's time, as dropping it would.
#include <memory>

namespace base::util::threads {

class LateRelease {
  public:
    // For the rest of the process.
    static void enable();
    static bool enabled();
    // Destroys object (when this is its last owner) on the background thread once enabled, else at once.
    // Objects given here must not need anything that the exit takes away (files, the run's database).
    static void release(std::shared_ptr<const void> object);
    // Whether a step should give its free heap back to the system when it ends.
    static bool heapTrimWanted() { return !enabled(); }
};

}  // namespace base::util::threads
