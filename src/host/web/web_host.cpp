// The intro on a web page: one machine, run on the page's main thread. The frame
// observer hands each picture to the page and then gives the browser its event loop
// back until the next frame is due (the run is suspended there and resumed later), so
// input, sound and drawing happen between frames as in the window.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/run/run_core.h"
#include "host/web/page_text.h"
#include "host/web/run_report.h"
#include "host/web/url_params.h"
#include "host/realtime/real_time_pacer.h"
#include "host/keys/pc_keys.h"
#include "pc/machine.h"
#include "pc/vga/monitor.h"

namespace {

// ---- the page's side (src/host/web/page.js) ----

EM_JS(void, JsPresent, (const uint8_t* rgba, int width, int height), {
  Module.bbsPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

// Gives the browser control until the page's clock reaches `wall_ms` (at once when it
// already has): events, timers and painting run meanwhile.
EM_ASYNC_JS(void, JsWaitUntil, (double wall_ms), { await Module.bbsPage.waitUntil(wall_ms); });

// Queues samples for the sound device; returns what is queued afterwards in
// milliseconds, or a negative number when there is no sound.
EM_JS(double, JsQueueSound, (const int16_t* samples, int count), {
  return Module.bbsPage.queueSound(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});

// For the page's record of the run: what came when, and what sound was queued then.
EM_JS(void, JsFrameDelivered, (double index, double virtual_ms, int graphics, int shown, double queued_ms), {
  Module.bbsPage.frameDelivered(index, virtual_ms, graphics !== 0, shown !== 0, queued_ms);
});

constexpr pc::Nanoseconds kFastYieldNs = 16'000'000;

pc::Nanoseconds WallNow() { return static_cast<pc::Nanoseconds>(emscripten_get_now() * 1e6); }

// The page's clock, and waiting on it with the browser's event loop running.
class PageClock : public host::PacingClock {
 public:
  pc::Nanoseconds Now() override { return WallNow(); }
  void WaitUntil(pc::Nanoseconds when) override { JsWaitUntil(static_cast<double>(when) / 1e6); }
};

class PageRun {
 public:
  explicit PageRun(const host::web::PageSettings& settings) : settings_(settings) {}
  int Run(int refresh_hz);
  void PressKey(uint8_t scan, uint8_t ascii) {
    if (core_) core_->PressKey(scan, ascii);
  }
  void SetRefresh(int hz) { pacer_.SetRefresh(hz); }
  const std::string& Report() const { return report_text_; }
  const std::string& PageText() const { return page_text_; }
  int PageTextRows() const { return page_text_rows_; }

 private:
  void OnFrame(const pc::Frame& frame);
  void OnSound(const int16_t* samples, size_t count);
  void Show(const pc::Frame& frame);

  const host::web::PageSettings& settings_;
  std::unique_ptr<host::RunCore> core_;
  PageClock clock_;
  host::RealTimePacer pacer_{clock_};
  host::web::RunReport report_;
  pc::RgbImage picture_;
  std::vector<uint8_t> rgba_;
  std::unique_ptr<pc::Picture> shown_ = std::make_unique<pc::Picture>();
  bool have_shown_ = false;
  const pc::Frame* paced_frame_ = nullptr;  // waited for; shown once its sound is queued
  pc::Nanoseconds last_yield_ = 0;
  std::string report_text_;
  std::string page_text_;
  int page_text_rows_ = 25;
};

void PageRun::Show(const pc::Frame& frame) {
  if (have_shown_ && *shown_ == frame.Shown()) return;  // the text screen, for one, seldom changes
  *shown_ = frame.Shown();
  have_shown_ = true;
  pc::RenderFrame(frame, picture_);
  const size_t pixels = static_cast<size_t>(picture_.width * picture_.height);
  rgba_.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    rgba_[4 * i] = picture_.rgb[3 * i];
    rgba_[4 * i + 1] = picture_.rgb[3 * i + 1];
    rgba_[4 * i + 2] = picture_.rgb[3 * i + 2];
    rgba_[4 * i + 3] = 0xFF;
  }
  JsPresent(rgba_.data(), picture_.width, picture_.height);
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
    Show(frame);
    shown = true;
    JsWaitUntil(0);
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
  const bool shown = pacer_.ShowFrame();
  if (shown) Show(frame);
  JsFrameDelivered(static_cast<double>(frame.index), static_cast<double>(frame.time_ns) / 1e6, frame.graphics ? 1 : 0,
                   shown ? 1 : 0, queued_ms);
}

int PageRun::Run(int refresh_hz) {
  pacer_.SetRefresh(refresh_hz);
  // A fast run, like a headless one, has an end even when nobody presses a key.
  core_ = std::make_unique<host::RunCore>(settings_.options, host::RunSettings{.time_limit = settings_.fast});
  core_->AddFrameObserver([this](const pc::Frame& frame) { OnFrame(frame); });
  core_->AddSoundSink([this](const int16_t* samples, size_t count) { OnSound(samples, count); });

  const int exit_code = core_->Run();

  report_text_ = settings_.report ? report_.Finish(exit_code) : std::string();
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

// Reads the page's URL parameters; 0 when they are good, otherwise bbs_error() says why.
EMSCRIPTEN_KEEPALIVE int bbs_configure(const char* query) {
  g_settings = host::web::ParsePageQuery(query);
  return g_settings.error.empty() ? 0 : 1;
}
EMSCRIPTEN_KEEPALIVE const char* bbs_error() { return g_settings.error.c_str(); }
EMSCRIPTEN_KEEPALIVE int bbs_fast() { return g_settings.settings.fast ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int bbs_report_wanted() { return g_settings.settings.report ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int bbs_muted() { return g_settings.settings.options.mute ? 1 : 0; }

// Powers the PC on and runs the intro to its end; returns the exit status. The page
// calls it asynchronously: it returns to the browser at every frame.
EMSCRIPTEN_KEEPALIVE int bbs_run(int refresh_hz) {
  g_run = std::make_unique<PageRun>(g_settings.settings);
  return g_run->Run(refresh_hz);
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
EMSCRIPTEN_KEEPALIVE void bbs_set_refresh(int hz) {
  if (g_run) g_run->SetRefresh(hz);
}
EMSCRIPTEN_KEEPALIVE const char* bbs_report() { return g_run ? g_run->Report().c_str() : ""; }
EMSCRIPTEN_KEEPALIVE const char* bbs_page_text() { return g_run ? g_run->PageText().c_str() : ""; }
// The rows of the screen the text came from, so that its lines keep their places.
EMSCRIPTEN_KEEPALIVE int bbs_page_text_rows() { return g_run ? g_run->PageTextRows() : 25; }

}  // extern "C"
