// The program's side of the web process's file extension (extension.cpp): WebKit is pointed at
// the module, and a page's request for a file is answered with an open descriptor when the file
// is one the page may read: a log the player picked in an open dialog, or a combat log in its
// folder (the followed one). Without the module the page reads through read_from as before.
#pragma once

#include <webkit2/webkit2.h>

#include <set>
#include <string>
#include <string_view>

namespace kezo::webext {

class FileGrants {
 public:
  // Points WebKit at the module's folder (see extensionFolder); without the module nothing
  // changes.
  static void useExtension(WebKitWebContext* context);

  // Answers the file requests of this view's pages while it shows a page under pageOrigin.
  void serve(WebKitWebView* view, std::string_view pageOrigin);

  // The player chose this file: the page may read it.
  void grantPicked(const std::string& path) { picked_.insert(path); }

  bool mayRead(const std::string& path) const;
  std::string_view origin() const { return origin_; }

 private:
  std::set<std::string> picked_;
  std::string origin_;
};

}  // namespace kezo::webext
