#pragma once
// Where this checkout and its build keep what the tests run or read. The paths are written into
// one small source of the build tree at configure time: named in every test file instead, they
// would make each of them a new compile in every clone, and the compiler cache could not serve it.
#include <QString>

namespace vadrelon::test {

QString sourceDir();     // the checkout
QString binDir();        // the built programs
QString testImagesRcc(); // the synthetic images, as a resource file to register

} // namespace vadrelon::test
