/*
 * Holds message templates as static string views, grouped by the area they concern, so code reads
 * them through the class without creating an object. Arguments are tied to a text by number, not
 * by their place in the sentence, and a text without a number is complete as it stands. When
 * wording changes, the numbers have to keep their meaning, or the arguments end up in the wrong
 * place. MessagesCh carries the Chinese texts and MessagesEn a single English one.
 */
#pragma once
#include <string_view>

namespace base::constant {

// User-facing texts, keyed by name. "1%" and "2%" are placeholders that MessageBuilder fills.
// The values are compile-time constants, so they are ready before any code reads them.
class MessagesCh {
  public:
    MessagesCh();

    // Repositories
    static constexpr std::string_view REPO_DUPLICATE_NAME = "仓库名称'1%'重复";
    // The clash here is with a directory already in the workspace, whereas REPO_DUPLICATE_NAME
    // reports a repeated repository name.
    static constexpr std::string_view REPO_FOLDER_EXISTS = "仓库名称'1%'与工作空间下已有目录名称重复";
    static constexpr std::string_view REPO_INVALID_NAME = "仓库名称'1%'格式错误";
    // 1% is the repository and 2% the reason, an order shared by the other repository errors that
    // end in a reason.
    static constexpr std::string_view REPO_CLONE_ERROR = "仓库'1%'拉取失败：2%";
    static constexpr std::string_view REPO_MDS_NAME_NOT_FOUND = "仓库'1%'中 mds/service.json 文件不存在或格式错误";
    // 1% is the name used so far and 2% the one found in mds/service.json: with a and b, the text
    // says that repository a is really called b. Swapping them would reverse the correction.
    static constexpr std::string_view REPO_NAME_CORRECTED = "仓库'1%'在 mds/service.json 配置的实际名称是'2%'，已纠正";
    static constexpr std::string_view REPO_NAME_EXISTS = "仓库'1%'已存在";
    static constexpr std::string_view REPO_TRUNK_URL_EMPTY = "仓库'1%'主干仓地址未配置";
    static constexpr std::string_view REPO_PERSON_URL_EMPTY = "仓库'1%'个人仓地址未配置";
    static constexpr std::string_view REPO_PULL_CONFLICT = "仓库'1%'从主干仓同步失败，需要到后台手动解决代码冲突";
    // Here 1% is the reason, as no repository is named; REPO_PUSH_ERROR takes the repository first
    // and the reason second.
    static constexpr std::string_view GIT_PUSH_ERROR = "推送到个人仓失败: 1%";
    static constexpr std::string_view REPO_NOT_EXISTS = "仓库'1%'不存在";
    static constexpr std::string_view REPO_CHANGES_UNREADABLE = "仓库'1%'的文件修改无法读取: 2%";
    static constexpr std::string_view REPO_PUSH_ERROR = "仓库'1%'提交到个人仓失败: 2%";
    static constexpr std::string_view REPO_PULL_ERROR = "仓库'1%'从主干仓同步失败: 2%";
    static constexpr std::string_view REPO_REVOKE_ERROR = "仓库'1%'的文件修改无法撤销: 2%";
    static constexpr std::string_view REPO_REMOTES_READ_ERROR = "仓库'1%'远程仓配置读取失败: 2%";
    static constexpr std::string_view REPO_CLONE_TASK_CONFLICT = "另一个代码拉取任务正在进行中，请稍后重试";
    // The four push hints take no arguments; they tell apart a conflict, an unchanged tree, an
    // unreachable remote and a failed login.
    static constexpr std::string_view REPO_PUSH_HINT_CONFLICT =
        "需要到后台手动解决代码冲突或者执行 git push -f 强制提交";
    static constexpr std::string_view REPO_PUSH_HINT_NO_CHANGE = "代码没有修改";
    static constexpr std::string_view REPO_PUSH_HINT_REMOTE_ACCESS_ERROR = "远程地址访问失败，请检查仓库地址配置";
    static constexpr std::string_view REPO_PUSH_HINT_USER_ERROR = "远程地址认证失败，请检查git用户配置";
    static constexpr std::string_view REPO_FILEPATH_UNACCEPTABLE = "文件路径 1% 不在允许范围内";
    static constexpr std::string_view REPO_PULL_NO_TRUNK = "代码同步失败，需要先配置模型主干仓地址";
    static constexpr std::string_view REPO_SUBDIR_DELETE_ERROR = "目录1%不支持删除";
    static constexpr std::string_view GIT_BRANCH_INVALID_NAME = "分支名称'1%'不符合git分支命名规则";
    // Files
    static constexpr std::string_view FILE_NOT_EXISTS = "文件 1% 不存在";
    static constexpr std::string_view FILE_ALREADY_EXISTS = "文件已存在";
    static constexpr std::string_view FILE_INVALID_JSON = "1% 文件json语法错误";
    // Model trees and DDS files
    static constexpr std::string_view RESOURCE_TREE_INTERFACE_UNDEFINED = "接口 1% 在资源协作接口中没有定义";
    static constexpr std::string_view DEVICE_TREE_INTERFACE_UNDEFINED = "接口 1% 在设备树中没有定义";
    static constexpr std::string_view RESOURCE_TREE_PATH_EXISTS = "路径 1% 在资源协作接口中已存在";
    static constexpr std::string_view DDS_CHIP_NAME_EXISTS = "名称 1% 在器件库中已存在";
    static constexpr std::string_view DDS_CHIP_PATH_EXISTS = "路径 1% 在器件库中已存在";
    // CSR files
    static constexpr std::string_view CSR_OBJECTS_REPEAT = "CSR文件（1%）的Objects中包含重复对象（2%）的定义。";
    static constexpr std::string_view CSR_OBJECTS_REPEAT_SUG =
        "删除CSR文件1%的Objects中的重复对象2%，每个对象定义只保留一个。";
    // Workspaces
    static constexpr std::string_view WORKSPACE_LIMIT_REACHED = "工作空间数量已达上限";
    // The limit on kept workspace data blocks creation here; in the next text it blocks a deletion
    // that would keep the data, and the user is told to delete the data as well.
    static constexpr std::string_view WORKSPACE_CREATE_INACTIVE_LIMIT_REACHED =
        "已有空间数据数量已达上限，无法创建新的工作空间";
    static constexpr std::string_view WORKSPACE_DELETE_INACTIVE_LIMIT_REACHED =
        "已有空间数据数量已达上限，需要勾选同步删除工作空间数据才能删除";
    static constexpr std::string_view WORKSPACE_NAME_EXISTS = "空间名称1%与已有工作空间重复";
    static constexpr std::string_view WORKSPACE_PATH_HAS_BEEN_USED = "该路径被空间1%使用";
    // Concerns the directory of kept workspace data, while WORKSPACE_NAME_EXISTS concerns a
    // workspace that still exists.
    static constexpr std::string_view WORKSPACE_INACTIVE_NAME_EXISTS = "空间名称1%与已有空间数据目录名称重复";
    static constexpr std::string_view WORKSPACE_INACTIVE_NAME_NOT_EXISTS = "不存在名称为1%的已有空间数据";
    // The opposite case of the text above: the kept data does exist and must be removed before a
    // workspace of that name is created.
    static constexpr std::string_view WORKSPACE_INACTIVE_DATA_EXISTS =
        "存在名称为1%的已有空间数据，请先删除该已有空间数据再创建工作空间";
    static constexpr std::string_view WORKSPACE_NOT_EXISTS = "工作空间1%不存在";
    static constexpr std::string_view WORKSPACE_DELETE_DEFAULT_ERROR = "默认工作空间1%不支持删除";
    static constexpr std::string_view WORKSPACE_DELETE_BUSY =
        "当前空间正在拉取代码或执行检查，暂时不能删除，请等操作完成后再执行删除";
    // 1% is the workspace and 2% the background work that has not ended; WORKSPACE_DELETE_BUSY
    // covers code pulls and checks without naming either.
    static constexpr std::string_view WORKSPACE_DELETE_WORK_RUNNING =
        "工作空间1%的后台任务（2%）仍未结束，暂时不能删除，请稍后再执行删除";
    // Reports a partial success: the workspace is gone, and 2% names the data that could not be
    // removed.
    static constexpr std::string_view WORKSPACE_DELETE_DATA_LEFT = "工作空间1%已删除，以下数据未能删除：2%";
    static constexpr std::string_view WORKSPACE_SWITCH_BUSY =
        "当前空间正在拉取代码或执行检查，暂时不能切换，请等操作完成后再执行切换";
    static constexpr std::string_view WORKSPACE_INVALID_NAME = "工作空间名称'1%'不符合规范";
    static constexpr std::string_view WORKSPACE_DEFAULT_ALREADY_SET = "默认工作空间不能重复配置";
    static constexpr std::string_view WORKSPACE_CURRENT_SET_ERROR = "1%不是当前操作空间，请切换到该空间再操作";
    static constexpr std::string_view WORKSPACE_OPERATION_ERROR = "1%本地空间不存在或者当前用户无法操作";
    static constexpr std::string_view WORKSPACE_CREATEPATH_ERROR = "1%路径下没有manifest仓库";
    static constexpr std::string_view WORKSPACE_MANIFEST_ERROR = "空间1%不存在manifest仓库";
    // Grammar check, as error and suggestion pairs
    static constexpr std::string_view GRAMMAR_DATA_TYPE_ERR = "数据类型错误, 应该是1%类型, 实际是2%类型";
    static constexpr std::string_view GRAMMAR_DATA_TYPE_SUG = "纠正为1%类型";
    static constexpr std::string_view GRAMMAR_NONEMPTY_ERR = "取值不能为空";
    static constexpr std::string_view GRAMMAR_NONEMPTY_SUG = "纠正为非空的值";
    // The numbers shift within this pair: the error has the found value as 1% and the required one
    // as 2%, but the suggestion has the required value as 1%. For a found 5 and a required 8, the
    // error takes 5 and 8, the suggestion 8 alone.
    static constexpr std::string_view GRAMMAR_VALUE_ERR = "取值1%不符合要求, 必须为2%";
    static constexpr std::string_view GRAMMAR_VALUE_SUG = "纠正为1%";
    // The limit itself is allowed, as in the maximum and minimum texts below: with 1% as 10, a
    // length of 10 passes and 11 does not.
    static constexpr std::string_view GRAMMAR_MAX_LENGTH_ERR = "长度必须不大于1%";
    static constexpr std::string_view GRAMMAR_MAX_LENGTH_SUG = "纠正为长度不大于1%的值";
    // Shifts like GRAMMAR_VALUE: the allowed set is 2% in the error and 1% in the suggestion.
    static constexpr std::string_view GRAMMAR_ENUM_ERR = "取值1%不在允许的2%范围内";
    static constexpr std::string_view GRAMMAR_ENUM_SUG = "纠正为1%范围内的值";
    static constexpr std::string_view GRAMMAR_MAXIMUM_ERR = "取值必须不大于1%";
    static constexpr std::string_view GRAMMAR_MAXIMUM_SUG = "纠正为不大于1%的值";
    static constexpr std::string_view GRAMMAR_MINIMUM_ERR = "取值必须不小于1%";
    static constexpr std::string_view GRAMMAR_MINIMUM_SUG = "纠正为不小于1%的值";
    static constexpr std::string_view GRAMMAR_REQUIRED_KEY_ERR = "缺少必填字段1%";
    static constexpr std::string_view GRAMMAR_REQUIRED_KEY_SUG = "增加必填字段1%";
    // 1% stands for the whole group of keys, of which one present key is enough;
    // GRAMMAR_REQUIRED_KEY_ERR names a key that must be there itself.
    static constexpr std::string_view GRAMMAR_REQUIRED_KEY_ANYOF_ERR = "必须至少包含1%其中一个字段";
    static constexpr std::string_view GRAMMAR_REQUIRED_KEY_ANYOF_SUG = "增加1%至少一个字段的配置";
    static constexpr std::string_view GRAMMAR_UNIQUE_IN_FILE_ERR = "取值1%在文件中不唯一";
    static constexpr std::string_view GRAMMAR_UNIQUE_IN_FILE_SUG = "纠正为文件中唯一的值";
    // The model is 2% here, after the repeated value, and 1% in the suggestion, which leaves the
    // value out.
    static constexpr std::string_view GRAMMAR_UNIQUE_GLOBAL_ERR = "取值1%在2%模型中不唯一";
    static constexpr std::string_view GRAMMAR_UNIQUE_GLOBAL_SUG = "纠正为1%模型中唯一的值";
    // 1% is the key that was found and 2% the allowed set, which becomes 1% in the suggestion.
    static constexpr std::string_view GRAMMAR_ADDITIONAL_PROP_ERR = "键1%不在允许的2%范围内";
    static constexpr std::string_view GRAMMAR_ADDITIONAL_PROP_SUG = "纠正为1%范围内的值";
    static constexpr std::string_view GRAMMAR_INVALID_JSON_SUG = "纠正json语法错误";
    // No shift in this pair: 1% names whose value repeats in both texts, and 2% is the repeated
    // value.
    static constexpr std::string_view GRAMMAR_UNIQUE_VALUES_ERR = "1%的取值2%重复";
    static constexpr std::string_view GRAMMAR_UNIQUE_VALUES_SUG = "纠正1%取值为对象中唯一的值";
    // Manifest, component deployment and firmware package build
    static constexpr std::string_view MANIFEST_YAML_PARSE_ERROR = "manifest.yml文件解析失败: 1%";
    static constexpr std::string_view MANIFEST_CHANGE_BRANCH_ERROR = "manifest切换分支出现错误:1%";
    static constexpr std::string_view MANIFEST_CLONE_ERROR = "manifest clone分支出现错误:1%";
    // Says that a deployment is still running; the next text says that one has failed.
    static constexpr std::string_view MANIFEST_DEPLOY_ERROR = "1%本地空间正在部署代码";
    static constexpr std::string_view MANIFEST_DEPLOY_RESULT_ERROR = "1%本地空间部署代码出现错误";
    static constexpr std::string_view MANIFEST_CLONE_REPEAT_ERROR = "manifest本地仓已经存在";
    static constexpr std::string_view MANIFEST_BRANCH_REPEAT_ERROR = "manifest当前分支为1%";
    // Worded as a question, asking the user whether local changes may be overwritten.
    static constexpr std::string_view MANIFEST_CODE_CHANGE_ERROR = "manifest当前分支有代码变动,是否强制覆盖?";
    static constexpr std::string_view MANIFEST_FIND_REPO_ERROR = "本地空间找不到1%代码仓";
    static constexpr std::string_view MANIFEST_UPDATE_REPO_ERROR = "1%代码仓更新失败";
    static constexpr std::string_view MANIFEST_CHANEG_BRANCH_ERROR = "代码仓切换分支失败:1%";
    static constexpr std::string_view MANIFEST_REPO_REMOTE_URL_ERROR = "1%代码仓配置的远程地址不存在";
    static constexpr std::string_view MANIFEST_REPO_REMOTE_BRANCH_ERROR = "1%代码仓配置的远程分支不存在";
    static constexpr std::string_view MANIFEST_PULL_DATA_ERROR = "manifest拉取代码出现错误:1%";
    // The one argument appears twice, as the thing whose deployment failed and as the name of the
    // log to look at, so it has to make sense in both places.
    static constexpr std::string_view MANIFEST_PLINTH_FETCH_ERROR = "1%部署代码出现错误,请查看1%日志信息";
    static constexpr std::string_view MANIFEST_EMPTY_REPO_ERROR = "当前空间没有代码仓，请先部署代码";
    static constexpr std::string_view MANIFEST_CLONE_PATH_ERROR = "输入的地址不存在manifest仓";
    static constexpr std::string_view MANIFEST_BUILD_TASK_CONFLICT = "另一个一键出包任务正在进行中，请稍后重试";
    static constexpr std::string_view MANIFEST_CHECKOUT_BUSY =
        "1%本地空间的manifest仓正在切换分支或拉取代码，请稍后重试";
    // The accepted build types are written into the text, so it must change together with the set
    // of types.
    static constexpr std::string_view MANIFEST_INVALID_BUILD_OPTION =
        "出包类型必须选择manufacture/fernlea/qemu其中一个";
    static constexpr std::string_view MANIFEST_INVALID_PACKAGE_CODE = "当前产品不支持出包类型1%";
    static constexpr std::string_view MANIFEST_BUILD_STATUS_ERROR = "当前状态不支持一键出包";
    static constexpr std::string_view MANIFEST_SDK_MISSING = "quarn_sdk仓库缺失, 无法携带平台组件1%";
    static constexpr std::string_view MANIFEST_LOG_MISSING = "一键出包日志不存在";
    static constexpr std::string_view MANIFEST_REPO_INFO_ERROR = "仓库的远端地址或分支不能为空";
    static constexpr std::string_view MANIFEST_BUILD_REPOS_ERROR = "bmc构建出现问题,请查看1%日志信息";
    // Models
    static constexpr std::string_view MODEL_REPO_MISSING = "模型仓库不存在";
    static constexpr std::string_view MODEL_CHECK_TASK_CONFLICT = "当前已有模型检查任务正在进行中，请稍后重试";
    // The numbers run against the reading order: 1% is the file type and 2% the path, although the
    // path comes first. Type .sr and path /a therefore put /a at the front.
    static constexpr std::string_view MODEL_CHECK_FILE_TYPE_MISMATCH = "路径 2% 下没有类型为 1% 的文件";
    // Tells the user that the results shown come from the last check that finished, not from the
    // interrupted one.
    static constexpr std::string_view MODEL_CHECK_RUN_UNFINISHED =
        "上次模型检查未完成，检查结果为最近一次完成的检查结果";
    // Commands, tasks and JSON
    static constexpr std::string_view COMMAND_EXEC_TIMEOUT = "1%命令执行超时";
    static constexpr std::string_view TASK_TIMEOUT = "任务执行超时";
    static constexpr std::string_view JSON_OBJECT_ERROR = "json对象数据不存在1%";
};

class MessagesEn {
  public:
    MessagesEn();

    static constexpr std::string_view REPO_NOT_FOUND = "Git repository not found";
};

}  // namespace base::constant
