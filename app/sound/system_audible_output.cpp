#include "system_audible_output.h"

#ifdef _WIN32
#include "windows_output_level.h"
#else
#include "pulse_output_level.h"
#endif

namespace mezamerun::sound {

std::unique_ptr<core::AudibleOutput> makeSystemAudibleOutput()
{
#ifdef _WIN32
    return std::make_unique<WindowsOutputLevel>();
#else
    return std::make_unique<PulseOutputLevel>();
#endif
}

} // namespace mezamerun::sound
