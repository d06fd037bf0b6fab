// kezo-meter: the desktop program. Sets up the shell once and hands control to its event loop.
#include <glib.h>
#include <pthread.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gtk_shell.h"
#include "kezo/host/command_handler.h"
#include "kezo/serve/server.h"
#include "kezo/shell/page_table.h"
#include "kezo/shell/router.h"
#include "shell_context.h"
#ifdef KEZO_HAVE_UPDATER
#include "kezo/update/register_updater.h"
#endif

namespace {

constexpr std::size_t kContextStackSize = 8u * 1024u * 1024u;

struct ContextJob {
  std::optional<kezo::shell::gtk::ShellContext> context;
  std::string error;
};

void* buildContext(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  job->context = kezo::shell::gtk::buildShellContext(kezo::shell::embeddedPages(), job->error);
  return nullptr;
}

// A read this large is part of opening or catching up on a log, not of following one.
constexpr std::size_t kLargeReadBytes = 1u << 20;
std::atomic<unsigned> largeReads{0};

// Large reads come in bursts and their buffers are kept for reuse while one lasts (see main);
// two seconds after the last one, what they left behind goes back to the system.
void trimAfterLargeReads() {
#ifdef __GLIBC__
  const unsigned generation = ++largeReads;
  g_timeout_add_seconds(
      2,
      [](gpointer data) -> gboolean {
        if (GPOINTER_TO_UINT(data) == largeReads.load()) malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      GUINT_TO_POINTER(generation));
#endif
}

std::optional<kezo::shell::Answer> hostCommand(std::string_view name, const nlohmann::json& args) {
  std::optional<kezo::shell::Answer> answer = kezo::host::handleHostCommand(name, args);
  if (name == "read_from" && answer && *answer && (*answer)->is_object()) {
    const auto text = (*answer)->find("text");
    if (text != (*answer)->end() && text->is_string() &&
        text->get_ref<const std::string&>().size() >= kLargeReadBytes)
      trimAfterLargeReads();
  }
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> programArgs(argv + 1, argv + argc);
  if (kezo::serve::wantsServe(programArgs)) {
    // The pages in the player's own browser; no window of ours, so GTK is never started.
    std::string error;
    const auto options = kezo::serve::parseServeArgs(programArgs, error);
    if (!options) {
      std::fprintf(stderr, "kezo-meter: %s\n", error.c_str());
      return 2;
    }
    return kezo::serve::runServer(*options, kezo::shell::embeddedPages());
  }
#ifdef __GLIBC__
  // Every 4 MiB read of a log passes through several large buffers on its way to the page. With
  // glibc's defaults each of them is fresh memory from the system, and first-touch page faults
  // then cost more than the copying itself; keeping freed blocks for reuse doubles the rate.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif

  kezo::shell::Router router;
  // The shell's own facilities: app, dialog, event, window, process.
  kezo::shell::gtk::GtkShell shell(router, programArgs);
#ifdef KEZO_HAVE_UPDATER
  kezo::update::registerUpdater(router);
#endif
  router.setCommandHandler(hostCommand);

  // The context is built on a thread of its own with a generous stack; nothing else runs
  // meanwhile.
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  const int started = pthread_create(&thread, &attr, buildContext, &job);
  pthread_attr_destroy(&attr);
  if (started != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    return 101;
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "the generated context failed during creation: %s\n", job.error.c_str());
    return 101;
  }

  std::string error;
  const std::optional<int> status = shell.run(*job.context, error);
  if (!status) {
    std::fprintf(stderr, "error while running Kezo Rezov: %s\n", error.c_str());
    return 1;
  }
  return *status;
}
