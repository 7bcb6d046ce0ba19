#pragma once
// OpenCV's own parallel loops (cv::parallel_for_, which the frame-wide steps
// such as the lens correction, the colour conversions and the filters of a
// whole frame use) shared out over the program's own loop threads
// (platform/LoopThreads.h) in place of the library's thread pool.
//
// The library's pool keeps its threads spinning and yielding for a while
// after each loop: beside a look that follows a frame-wide step they take
// cores from the look's own helpers and count as running in the system's
// load, which decides how many helpers a look gets. The program's threads
// sleep as soon as their part of a loop is done. A loop asked for inside a
// loop, on a look's helper thread (LoopsInlineHere) or while another
// thread's loop is shared out runs on its caller; an exception in a loop's
// piece is passed on to its caller.

namespace smt::vision {

// Sets OpenCV's loops onto the program's loop threads, one beside each
// other core the process may run on. Called first in main(), before any
// other thread is started (the library's setting is not guarded against
// threads using it meanwhile); called again it sets the same threads
// again (where something else was set meanwhile) and starts none.
void ShareLibraryLoopsOnProgramThreads();

}  // namespace smt::vision
