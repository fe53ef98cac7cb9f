// The page's side of frontends/web/page.h: each call goes to the page's
// script (Module.page, set up by page.js before the program starts).
mergeInto(LibraryManager.library, {
  zl_page_wait__deps: ['$Asyncify'],
  zl_page_wait: function (timeoutMs) {
    Asyncify.handleSleep(function (wakeUp) {
      Module.page.suspend(timeoutMs, wakeUp);
    });
  },
  zl_page_give_way__deps: ['$Asyncify'],
  zl_page_give_way: function () {
    Asyncify.handleSleep(function (wakeUp) {
      Module.page.giveWay(wakeUp);
    });
  },
  zl_page_ready: function () {
    Module.page.ready();
  },
  zl_page_want_frame: function () {
    Module.page.wantFrame();
  },
  zl_page_ended: function (code, message) {
    Module.page.ended(code, UTF8ToString(message));
  },
  zl_page_audio_rate: function () {
    return Module.page.audioRate();
  },
  zl_page_tracker_play: function (bytes, size) {
    Module.page.trackerPlay(HEAPU8.slice(bytes, bytes + size));
  },
  zl_page_tracker_stop: function () {
    Module.page.trackerStop();
  },
});
