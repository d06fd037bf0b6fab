#pragma once
// The variables an endpoint address may carry, written "{{name}}" or percent-encoded.

#include <string>
#include <string_view>

namespace kezo::update {

struct TemplateValues {
  std::string currentVersion;
  std::string target;
  std::string arch;
  std::string bundleType;
};

std::string substituteTemplateVariables(std::string_view address, const TemplateValues& values);

}  // namespace kezo::update
