#pragma once

#include <WebView2.h>

#include <string>

#include "shell/webview2/com.hpp"

namespace movara::webview2 {

// The environment options WebView2 reads when it starts: the program's own scheme, secure and
// with a host ("app://localhost"), and the browser arguments (empty unless the developer sets
// WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, which WebView2 reads itself).
// `version_cible` is the runtime version the SDK was made for.
Ref<ICoreWebView2EnvironmentOptions> options_environnement(const std::wstring& schema,
                                                           const std::wstring& version_cible);

}  // namespace movara::webview2
