// The media source devsim uses when none is given.
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"

namespace devsim {

std::shared_ptr<IMediaSource> MakeDefaultMediaSource()
{
    return std::make_shared<CPlaceholderMediaSource>();
}

}  // namespace devsim
