/*
 * Defines the default constructors of both message classes, which hold no instance state.
 */
#include "base/constant/messages_ch.h"

namespace base::constant {

MessagesCh::MessagesCh() = default;

MessagesEn::MessagesEn() = default;

}  // namespace base::constant
