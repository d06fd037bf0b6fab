/*
 * Counts, per window label and event name, how many listeners a page has registered. Listening
 * adds one and unlistening takes one away, so two listens and one unlisten leave the page
 * listening.
 */
#include "kezo/shell/event_bus.h"

namespace kezo::shell {

void EventBus::listen(std::string_view label, std::string_view event) {
  auto it = listeners_.find(label);
  if (it == listeners_.end())
    it = listeners_.emplace(std::string(label), decltype(it->second){}).first;
  auto& events = it->second;
  auto e = events.find(event);
  if (e == events.end()) {
    events.emplace(std::string(event), 1);
  } else {
    ++e->second;
  }
}

void EventBus::unlisten(std::string_view label, std::string_view event) {
  auto it = listeners_.find(label);
  // An unlisten without a matching listen is ignored, so a count cannot fall below zero.
  if (it == listeners_.end()) return;
  auto e = it->second.find(event);
  if (e == it->second.end()) return;
  // Erasing at zero lets isListening test for presence alone.
  if (--e->second <= 0) it->second.erase(e);
}

void EventBus::forget(std::string_view label) {
  // Drops all counts at once, however many listens were still open.
  if (auto it = listeners_.find(label); it != listeners_.end()) listeners_.erase(it);
}

bool EventBus::isListening(std::string_view label, std::string_view event) const {
  auto it = listeners_.find(label);
  if (it == listeners_.end()) return false;
  return it->second.find(event) != it->second.end();
}

std::vector<std::string> EventBus::recipients(const std::vector<std::string>& windows,
                                              std::string_view event) const {
  std::vector<std::string> out;
  for (const std::string& w : windows) {
    if (isListening(w, event)) out.push_back(w);
  }
  return out;
}

}  // namespace kezo::shell
