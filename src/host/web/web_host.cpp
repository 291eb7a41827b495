// The intro on a web page: one machine, run on the page's main thread. The frame
// observer gives the browser its event loop back until the display refresh the frame is
// due by (the run is suspended there and resumed in that refresh), so input, sound and
// drawing happen between frames as in the window, and each refresh draws the newest
// frame due.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/board/board_link.h"
#include "host/run/run_core.h"
#include "host/web/canvas_picture.h"
#include "host/web/page_text.h"
#include "host/web/run_report.h"
#include "host/web/url_params.h"
#include "host/realtime/real_time_pacer.h"
#include "host/keys/pc_keys.h"
#include "pc/machine.h"

namespace {

// ---- the page's side (src/host/web/player.js) ----

// Hands the canvas the rectangles of `rgba` (its size in device pixels) that changed;
// `frame` is the index of the frame the canvas shows afterwards.
EM_JS(void, JsDraw, (const uint8_t* rgba, int width, int height, const int32_t* rects, int count, double frame), {
  Module.bbsPlayer.draw(HEAPU8, rgba, width, height, HEAP32.subarray(rects >> 2, (rects >> 2) + 4 * count), frame);
});

// The page's clock as the display sees it: the time of the refresh being served, in ms.
EM_JS(double, JsDisplayNow, (), { return Module.bbsPlayer.displayNow(); });

// Gives the browser control until a refresh is served at or after `wall_ms` (in a hidden
// tab: until the page's clock reaches it): events, timers and painting run meanwhile.
EM_ASYNC_JS(void, JsWaitForDisplay, (double wall_ms), { await Module.bbsPlayer.waitForDisplay(wall_ms); });

// Whether nobody sees the page (a hidden tab): nothing is drawn then.
EM_JS(int, JsHidden, (), { return Module.bbsPlayer.hidden() ? 1 : 0; });

// Queues samples for the sound device; returns what is queued afterwards in
// milliseconds, or a negative number when there is no sound.
EM_JS(double, JsQueueSound, (const int16_t* samples, int count), {
  return Module.bbsPlayer.queueSound(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});

// For the page's record of the run: what came when, and what sound was queued then.
EM_JS(void, JsFrameDelivered, (double index, double virtual_ms, int graphics, int shown, double queued_ms), {
  Module.bbsPlayer.frameDelivered(index, virtual_ms, graphics !== 0, shown !== 0, queued_ms);
});

// A fast run yields to the browser this often; nothing waits for a refresh then.
EM_ASYNC_JS(void, JsYield, (), { await Module.bbsPlayer.yieldNow(); });

constexpr pc::Nanoseconds kFastYieldNs = 16'000'000;

pc::Nanoseconds WallNow() { return static_cast<pc::Nanoseconds>(emscripten_get_now() * 1e6); }

// The page's clock advances refresh by refresh: every frame due by the refresh being
// served runs at once, and the run waits for the refresh the next frame is due by.
class DisplayClock : public host::PacingClock {
 public:
  pc::Nanoseconds Now() override { return static_cast<pc::Nanoseconds>(JsDisplayNow() * 1e6); }
  void WaitUntil(pc::Nanoseconds when) override {
    if (when > Now()) JsWaitForDisplay(static_cast<double>(when) / 1e6);
  }
};

host::Size g_canvas_size;

class PageRun {
 public:
  explicit PageRun(const host::web::PageSettings& settings) : settings_(settings) {}
  int Run();
  void PressKey(uint8_t scan, uint8_t ascii) {
    if (core_) core_->PressKey(scan, ascii);
  }
  const std::string& Report() const { return report_text_; }
  const std::string& PageText() const { return page_text_; }
  int PageTextRows() const { return page_text_rows_; }

 private:
  void OnFrame(const pc::Frame& frame);
  void OnSound(const int16_t* samples, size_t count);
  void Draw(const pc::Frame& frame);

  const host::web::PageSettings& settings_;
  std::unique_ptr<host::RunCore> core_;
  DisplayClock clock_;
  host::RealTimePacer pacer_{clock_};
  host::web::RunReport report_;
  host::web::CanvasPicture canvas_;
  std::vector<int32_t> rects_;
  const pc::Frame* paced_frame_ = nullptr;  // waited for; drawn once its sound is queued
  pc::Nanoseconds previous_frame_ns_ = -1;  // the frame before it, for the next one's time
  pc::Nanoseconds last_yield_ = 0;
  std::string report_text_;
  std::string page_text_;
  int page_text_rows_ = 25;
};

void PageRun::Draw(const pc::Frame& frame) {
  canvas_.SetSize(g_canvas_size);
  rects_.clear();
  for (const host::Rect& r : canvas_.Draw(frame)) rects_.insert(rects_.end(), {r.x, r.y, r.width, r.height});
  const host::Size size = canvas_.GetSize();
  JsDraw(canvas_.Rgba(), size.width, size.height, rects_.data(), static_cast<int>(rects_.size() / 4),
         static_cast<double>(frame.index));
}

void PageRun::OnFrame(const pc::Frame& frame) {
  if (settings_.report) report_.AddFrame(frame);
  if (!settings_.fast) {
    pacer_.WaitFor(frame.time_ns);
    paced_frame_ = &frame;
    return;
  }
  bool shown = false;
  if (WallNow() - last_yield_ >= kFastYieldNs) {
    Draw(frame);
    shown = true;
    JsYield();
    last_yield_ = WallNow();
  }
  JsFrameDelivered(static_cast<double>(frame.index), static_cast<double>(frame.time_ns) / 1e6, frame.graphics ? 1 : 0,
                   shown ? 1 : 0, -1);
}

void PageRun::OnSound(const int16_t* samples, size_t count) {
  if (settings_.report) report_.AddSound(samples, count);
  if (paced_frame_ == nullptr) return;
  const pc::Frame& frame = *paced_frame_;
  paced_frame_ = nullptr;
  const double queued_ms = JsQueueSound(samples, static_cast<int>(count));
  if (queued_ms >= 0) pacer_.SoundQueued(static_cast<pc::Nanoseconds>(queued_ms * 1e6));
  // Frames come at a steady rate: the next one a period after this. Drawn is the last
  // frame due by the refresh being served, so that the refresh shows the newest.
  const bool next_due = previous_frame_ns_ >= 0 &&
                        pacer_.DueBy(2 * frame.time_ns - previous_frame_ns_, clock_.Now());
  previous_frame_ns_ = frame.time_ns;
  const bool shown = !next_due && JsHidden() == 0;
  if (shown) Draw(frame);
  JsFrameDelivered(static_cast<double>(frame.index), static_cast<double>(frame.time_ns) / 1e6, frame.graphics ? 1 : 0,
                   shown ? 1 : 0, queued_ms);
}

int PageRun::Run() {
  // A fast run, like a headless one, has an end even when nobody presses a key.
  core_ = std::make_unique<host::RunCore>(settings_.options, host::RunSettings{.time_limit = settings_.fast});
  core_->AddFrameObserver([this](const pc::Frame& frame) { OnFrame(frame); });
  core_->AddSoundSink([this](const int16_t* samples, size_t count) { OnSound(samples, count); });

  const int exit_code = core_->Run();

  report_text_ =
      settings_.report ? report_.Finish(exit_code, core_->Machine().MusicStoppedByTheEnd()) : std::string();
  page_text_.clear();
  const pc::Machine& machine = core_->Machine();
  if (!machine.Graphics()) {
    auto frame = std::make_unique<pc::Frame>();
    machine.Snapshot(*frame);
    page_text_ = host::web::PageTextHtml(*frame);
    page_text_rows_ = frame->rows;
  }
  return exit_code;
}

host::web::PageSettingsResult g_settings;
std::unique_ptr<PageRun> g_run;

}  // namespace

extern "C" {

// Reads the page's URL parameters and the board its fragment carries; 0 when they are
// good, otherwise bbs_error() says why: 1 for the parameters, 2 for the board (the
// parameters then hold, and a board given on the page can take its place).
EMSCRIPTEN_KEEPALIVE int bbs_configure(const char* query, const char* fragment) {
  g_settings = host::web::ParsePageQuery(query);
  if (!g_settings.error.empty()) return 1;
  g_settings.error = host::web::TakePageFragment(fragment, g_settings.settings);
  return g_settings.error.empty() ? 0 : 2;
}
EMSCRIPTEN_KEEPALIVE const char* bbs_error() { return g_settings.error.c_str(); }

// A board file read on the page (by the board reader module) comes as its compact form,
// written into this buffer, and is checked as a link's board is.
std::vector<uint8_t> g_board_input;
std::string g_board_fragment;
EMSCRIPTEN_KEEPALIVE uint8_t* bbs_board_buffer(int size) {
  g_board_input.assign(static_cast<size_t>(size), 0);
  return g_board_input.data();
}
// Takes the board in the buffer, read from the file `name`, for the runs from now on; 0
// when good, otherwise bbs_error() says why and the board before stays.
EMSCRIPTEN_KEEPALIVE int bbs_take_board(const char* name) {
  auto board = std::make_shared<host::Board>();
  if (!host::UnpackBoard(g_board_input.data(), g_board_input.size(), *board, g_settings.error)) return 1;
  board->file = name;
  g_settings.settings.options.board = std::move(board);
  g_settings.error.clear();
  return 0;
}
// The address fragment that carries the board in use ("#board=..."), or empty.
EMSCRIPTEN_KEEPALIVE const char* bbs_board_fragment() {
  const auto& board = g_settings.settings.options.board;
  g_board_fragment = board ? host::BoardLinkFragment(*board) : std::string();
  return g_board_fragment.c_str();
}
EMSCRIPTEN_KEEPALIVE int bbs_fast() { return g_settings.settings.fast ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int bbs_report_wanted() { return g_settings.settings.report ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int bbs_muted() { return g_settings.settings.options.mute ? 1 : 0; }

// Powers the PC on and runs the intro to its end; returns the exit status. The page
// calls it asynchronously: it returns to the browser at every frame.
EMSCRIPTEN_KEEPALIVE int bbs_run() {
  g_run = std::make_unique<PageRun>(g_settings.settings);
  return g_run->Run();
}

EMSCRIPTEN_KEEPALIVE void bbs_press_key(int scan, int ascii) {
  if (g_run) g_run->PressKey(static_cast<uint8_t>(scan), static_cast<uint8_t>(ascii));
}
// The PC key for a key position (its USB usage) with modifier flags 1 Shift, 2 Ctrl,
// 4 Alt, 8 Caps Lock, 16 Num Lock: scan code << 8 | character, or -1 for none.
EMSCRIPTEN_KEEPALIVE int bbs_pc_key(int usage, int flags) {
  host::KeyModifiers modifiers;
  modifiers.shift = (flags & 1) != 0;
  modifiers.ctrl = (flags & 2) != 0;
  modifiers.alt = (flags & 4) != 0;
  modifiers.caps_lock = (flags & 8) != 0;
  modifiers.num_lock = (flags & 16) != 0;
  const auto key = host::PcKeyForUsage(usage, modifiers);
  return key ? key->scan << 8 | key->ascii : -1;
}
// The canvas's size in device pixels; the next frame drawn fills it.
EMSCRIPTEN_KEEPALIVE void bbs_set_canvas_size(int width, int height) { g_canvas_size = {width, height}; }
EMSCRIPTEN_KEEPALIVE const char* bbs_report() { return g_run ? g_run->Report().c_str() : ""; }
EMSCRIPTEN_KEEPALIVE const char* bbs_page_text() { return g_run ? g_run->PageText().c_str() : ""; }
// The rows of the screen the text came from, so that its lines keep their places.
EMSCRIPTEN_KEEPALIVE int bbs_page_text_rows() { return g_run ? g_run->PageTextRows() : 25; }

}  // extern "C"
