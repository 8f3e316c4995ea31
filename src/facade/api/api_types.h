#pragma once
// The receiver SDK's records as Qt meta-types, so that the API objects'
// signals can be queued, spied on and carried in QVariants.
#include <QMetaType>
#include <string>

#include "sdk/moderation_records.h"
#include "sdk/remote_input.h"
#include "sdk/screen_param.h"
#include "sdk/sdk_types.h"
#include "sdk/video_frame.h"

Q_DECLARE_METATYPE(Lumacast2::ScreenParamType)
Q_DECLARE_METATYPE(Lumacast2::ScreenParamType*)
Q_DECLARE_METATYPE(Lumacast2::VideoParamType)
Q_DECLARE_METATYPE(Lumacast2::PointerParamType)
Q_DECLARE_METATYPE(Lumacast2::TouchNotificationParams)
Q_DECLARE_METATYPE(Lumacast2::KeybordNotificationParams)
Q_DECLARE_METATYPE(Lumacast2::MouseNotificationParams)
Q_DECLARE_METATYPE(Lumacast2::ModerationStreamStatus)
Q_DECLARE_METATYPE(Lumacast2::ModerationClientInformation)
Q_DECLARE_METATYPE(Lumacast2::ModeratorInformation)
Q_DECLARE_METATYPE(Lumacast2::ModerationState)
Q_DECLARE_METATYPE(Lumacast2::LayoutActionTypeEnum)
Q_DECLARE_METATYPE(Lumacast2::VideoFrame)
Q_DECLARE_METATYPE(std::string)

namespace Lumacast2 {
// Registers the types above once (safe to call again, from any thread).
void RegisterApiMetaTypes();
}  // namespace Lumacast2
