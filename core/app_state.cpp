/*
 * Wraps the app's worker starter so that a missing or throwing starter yields false.
 */
#include "core/app_state.h"

#include <exception>

namespace kw {

bool StartWorker(App& app, std::function<void()> fn) {
  if (!app.startWorker) return false;
  try {
    return app.startWorker(std::move(fn));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kw
