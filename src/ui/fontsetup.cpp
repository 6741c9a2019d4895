#include "ui/fontsetup.h"

#ifdef VADRELON_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace vadrelon {

FontSetUp::FontSetUp()
{
#ifdef VADRELON_FONTCONFIG
    // A failure here is not reported: Qt reads the configuration again and says what is wrong.
    thread_ = std::thread([] { FcInit(); });
#endif
}

FontSetUp::~FontSetUp()
{
    wait();
}

void FontSetUp::wait()
{
    if (thread_.joinable())
        thread_.join();
}

} // namespace vadrelon
