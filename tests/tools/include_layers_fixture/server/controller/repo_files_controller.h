#pragma once
#include "server/service/impl/file_service_impl.h"
