#pragma once
// The skin package: layout files, font.xml and images, compiled into the program as a Qt
// resource under ":/skin/". Names inside it are relative to its root and may use "\" as
// separator, as the windows' code writes them ("Main\unHead.png").

#include <QByteArray>
#include <QString>

namespace nimbus::skin {

// "Main\unHead.png" -> "Main/unHead.png"; absolute file-system paths are left alone.
QString NormalizeSkinPath(const QString& name);

// The resource path of a package entry (":/skin/Main/unHead.png").
QString PackagePath(const QString& name);

// Reads a package entry; false when it does not exist.
bool ReadPackageFile(const QString& name, QByteArray& out);

// Makes sure the compiled-in package is registered (safe to call more than once).
void RegisterSkinPackage();

}  // namespace nimbus::skin
