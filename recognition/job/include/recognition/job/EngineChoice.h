#pragma once
// Which recognition engine a job uses: the embedded one ("local") or the cloud service
// ("cloud"). NIMBUS_OCR_ENGINE wins over config.ini's OcrEngine, which wins over the build's
// default.

#include <optional>
#include <string>

namespace nimbus {

enum class EngineKind { Local, Cloud };

std::optional<EngineKind> ParseEngineKind(const std::string& name);
std::string EngineKindName(EngineKind kind);
EngineKind ConfiguredEngineKind();

}  // namespace nimbus
