// The media source devsim uses when none is given: encoded test pictures.
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CEncodedMediaSource.h"

namespace devsim {

std::shared_ptr<IMediaSource> MakeDefaultMediaSource()
{
    return std::make_shared<CEncodedMediaSource>();
}

}  // namespace devsim
