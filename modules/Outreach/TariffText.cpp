/*
 * Holds the tariff page's fixed text as a list of lines, which the form joins with line breaks
 * into a read-only editor; nothing here is computed.
 */
#include "TariffText.h"

namespace Outreach {

QStringList TariffLines() {
    // Three price rows, an empty entry that shows as a blank line, then the service description;
    // the entry "使用。" is the tail of the sentence above it, shown on a line of its own.
    return {
        QStringLiteral("100元           1000条"),
        QStringLiteral("400元           5000条"),
        QStringLiteral("700元           10000条"),
        QString(),
        QStringLiteral("10690为跨省或全国范围内非经营性短信消息类服务第三方平台，为其他企业提供短消"
                       "息平台服务,不对最终用户收费。"),
        QStringLiteral("10690短信,发送至移动、联通、电信手机上为一个号码。"),
        QStringLiteral(
            "10690短号功能 三网合一，号码唯一，上下行统一，短信签名，支持长短信，24小时发送。"),
        QStringLiteral("应用行业："),
        QStringLiteral("1、企业内部办公：内部通知，日程提醒、紧急会议信息等，与各地经销商、重点客户"
                       "联系，发布产品粗小通告，客户关系经理。"),
        QStringLiteral("2、行业协会、俱乐部：会员通知、会议通知、会员管理、最新消息。"),
        QStringLiteral("3、汽车销售中心：客户档案、促销信息、提车提醒、车保信息、优惠信息。"),
        QStringLiteral("4、银行：企业用户资金汇入、划出通知，银行卡资金异动信息、内部系统通知。"),
        QStringLiteral("5、物业：业主管理、服务通知、交费通知、临时通知（停水、电、气通告）。"),
        QStringLiteral("6、教育：办公通知、考勤通知、成绩通知、家长沟通、招生信息。"),
        QStringLiteral("其他：政府机关、货运、出租汽车公司、报业、学校、远程监控、数据采集等。"),
        QStringLiteral("10690优势："),
        QStringLiteral("（1）操作简单：只需要一台能够上网的电脑便可以通过中国移动106行业应用短信网"
                       "关，勿需安装软件。操作方法简单，一分钟即可学会"),
        QStringLiteral("使用。"),
        QStringLiteral(
            "（2）短信代码唯一：为每个客户提供唯一的短信通道号码，专属品质更彰显企业实力。"),
        QStringLiteral("（3）到达率高：全国第一家可以承诺到达率不低于99.9%的中国移动106网关。"),
        QStringLiteral("（4）发送速度快：每小时发送能力100万条以上，即发既到。"),
        QStringLiteral("（5）三大运营商代码统一：可以自由发送到中国移动、中国联通、中国电信的手机用"
                       "户，并且三网同一个号码。更显尊贵。"),
        QStringLiteral("（6）支持运营商网关返回发送状态报告，可以真实了解发送及用户接受情况。"),
    };
}

}  // namespace Outreach
