#pragma once
#include "server/controller/repo_files_controller.h"
#include "server/controller/other_controller.h"
