#pragma once
// The environment of a program started by a test: its own runtime directory (so its instance
// lock is its own), home, settings and data location, all inside `dir`.

#include <QProcessEnvironment>
#include <QTemporaryDir>

QProcessEnvironment isolatedEnvironment(const QTemporaryDir &dir);
