#pragma once

namespace host {

// What happens to a window once its close handler has run.
enum class CloseAction { caNone, caHide, caFree, caMinimize };

} // namespace host
