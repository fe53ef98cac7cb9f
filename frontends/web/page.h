// What the C++ side of the web front end asks of the page's script
// (page_library.js, linked with --js-library).
#pragma once

extern "C" {

// Suspends the program (Asyncify) until `timeoutMs` milliseconds have passed
// (never, when negative) or the page wakes it because input came. Returns to
// the browser's event loop meanwhile: a waiting program costs nothing.
void zl_page_wait(int timeoutMs);
// Suspends the program (Asyncify) in the middle of long work, to let the
// page's pending tasks (timers, input, a frame) run; it goes on as soon as
// they have, whatever they were.
void zl_page_give_way();
// The program is about to start on its machine: the page may call the
// zl_web_* functions from now on.
void zl_page_ready();
// The picture may have changed: draw it at the next animation frame.
void zl_page_want_frame();
// The program has ended with `code`; `message` (UTF-8, maybe empty) says why.
void zl_page_ended(int code, const char* message);
// The sample rate of the page's audio output, or 0 when the page has none
// (muted, or no Web Audio).
int zl_page_audio_rate();
// Plays a tracker module (its `size` bytes at `bytes`, copied) through the
// page's libopenmpt, over and over, until zl_page_tracker_stop; nothing when
// the page is muted.
void zl_page_tracker_play(const unsigned char* bytes, int size);
void zl_page_tracker_stop();
}
