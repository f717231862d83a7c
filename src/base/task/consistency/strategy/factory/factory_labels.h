#pragma once
// The page and model labels the factory rules' suggestion links show, and the result text of a run
// that went through.

namespace base::task::consistency::strategy::factory {

inline constexpr char FACTORY_PAGE[] = "Factory页面";
inline constexpr char FACTORY_MODEL[] = "Factory模型";
inline constexpr char MDS_PAGE[] = "MDS页面";
inline constexpr char MDS_MANAGE[] = "MDS管理";
inline constexpr char DDS_PAGE[] = "DDS管理页面";

inline constexpr char DEVICE_LABEL[] = "设备树";
inline constexpr char RESOURCE_INTF_LABEL[] = "资源协作接口";
inline constexpr char RESOURCE_PATH_LABEL[] = "资源协作路径";

}  // namespace base::task::consistency::strategy::factory
