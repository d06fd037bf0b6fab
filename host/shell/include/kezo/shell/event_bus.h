// Which page listens for which event, and so which windows an emitted event reaches.
// An event only travels to a page that has asked for it; a reloaded page starts with none.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kezo::shell {

class EventBus {
 public:
  void listen(std::string_view label, std::string_view event);
  void unlisten(std::string_view label, std::string_view event);
  // The page of `label` went away or reloaded: its listeners are gone.
  void forget(std::string_view label);

  bool isListening(std::string_view label, std::string_view event) const;
  // The labels among `windows` that listen for `event`, in the order of `windows`.
  std::vector<std::string> recipients(const std::vector<std::string>& windows,
                                      std::string_view event) const;

 private:
  std::map<std::string, std::map<std::string, int, std::less<>>, std::less<>> listeners_;
};

}  // namespace kezo::shell
