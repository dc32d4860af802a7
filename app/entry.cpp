// The demo's entry and its frame loop (see entry.hpp).
#include "app/entry.hpp"

#include <GL/gl.h>

#include "app/frame.hpp"
#include "app/scene.hpp"
#include "framework/render/gl_setup.hpp"
#include "framework/render/lights.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/gl_window.hpp"
#include "platform/win32.hpp"

namespace app {

bool FRAME() {
  glClear(GL_COLOR_BUFFER_BIT);
  framework::SETGLMSG();
  OPENGL_DRAW();
  platform::SwapBuffers(framework::DCWINDOW);
  return framework::ACTIVE;
}

void SETUPGL() {
  // 7/15, 11/15, 1: the sky blue (119, 187, 255)/255 of the first frame.
  framework::OPENGL_INIT(100.0, 0.0, 0.4666666666666667, 0.7333333333333333, 1.0);
  framework::SETGLREFRACTIVE();
  framework::SETGLLIGHT(GL_LIGHT0, 0.0f, 0.0f, 0.0f, 0.1f);
}

int RUN(const RUNOPTIONS& OPTIONS) {
  // A preset IDYES or IDNO skips the box; only 0 counts as unanswered.
  const std::int32_t answer =
      OPTIONS.ANSWER ? OPTIONS.ANSWER
                     : platform::MessageBoxA(0, QUESTION_TEXT, QUESTION_CAPTION,
                                             platform::MB_YESNO | platform::MB_ICONQUESTION);
  // Any answer other than IDNO selects full screen, not IDYES alone.
  framework::FULLSCREEN = answer != platform::IDNO;

  framework::OGLWINDOWSETTING(framework::ARROW, "", framework::GENERIC, "");
  framework::CREATEOGLWINDOW(WINDOW_TITLE, 800, 600, 32, framework::FULLSCREEN);

  // GL calls need a current context, so the set-up and the textures wait until the window exists.
  SETUPGL();
  OPENGL_CREATELIST();

  std::int64_t frames = 0;
  for (;;) {
    const bool active = FRAME();
    // Only active frames count, and only when a limit is set: with FRAMES 3 the key goes out after
    // the third active frame.
    if (active && OPTIONS.FRAMES > 0 && ++frames == OPTIONS.FRAMES) {
      // A scripted run ends exactly as Escape ends it.
      platform::SendMessageA(framework::HWINDOW, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
    }
    // ACTIVE is read afresh because the key message above can clear it after FRAME returned.
    if (!framework::ACTIVE) break;
  }

  framework::DELETEOGLWINDOW();
  return 0;
}

}  // namespace app
