// One QApplication for every test of the executable.
#include "tests/skin/QtTestApp.h"

namespace {
const auto* const kQtApp = testing::AddGlobalTestEnvironment(new nimbus::test::QtAppEnvironment);
}  // namespace
