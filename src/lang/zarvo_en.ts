<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AccountDialog</name>
    <message>
        <source>编辑账号</source>
        <translation>Edit account</translation>
    </message>
    <message>
        <source>添加账号</source>
        <translation>Add account</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>用户名错误</source>
        <translation>User name error</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>密码错误</source>
        <translation>Password error</translation>
    </message>
    <message>
        <source>服务地址</source>
        <translation>Service address</translation>
    </message>
    <message>
        <source>与主账号相同</source>
        <translation>Same as the main account</translation>
    </message>
    <message>
        <source>服务地址错误</source>
        <translation>Service address error</translation>
    </message>
    <message>
        <source>启用(&amp;E)</source>
        <translation>&amp;Enabled</translation>
    </message>
    <message>
        <source>启用</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>用户名(&amp;U):</source>
        <translation>&amp;User name:</translation>
    </message>
    <message>
        <source>密码(&amp;P):</source>
        <translation>&amp;Password:</translation>
    </message>
    <message>
        <source>服务地址(&amp;S):</source>
        <translation>&amp;Service address:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请填写用户名</source>
        <translation>Please enter the user name</translation>
    </message>
    <message>
        <source>用户名不能包含控制字符</source>
        <translation>The user name cannot contain control characters</translation>
    </message>
    <message>
        <source>这个账号已经在列表中</source>
        <translation>This account is already in the list</translation>
    </message>
    <message>
        <source>请填写密码</source>
        <translation>Please enter the password</translation>
    </message>
</context>
<context>
    <name>AlertPolicy</name>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1 等 %2 个</source>
        <translation>%1 and others (%2 in all)</translation>
    </message>
    <message>
        <source>已恢复：%1</source>
        <translation>Recovered: %1</translation>
    </message>
</context>
<context>
    <name>ApiBaseProblem</name>
    <message>
        <source>服务地址的主机名不完整</source>
        <translation>The host name of the service address is incomplete</translation>
    </message>
    <message>
        <source>服务地址缺少主机名</source>
        <translation>The service address has no host name</translation>
    </message>
    <message>
        <source>服务地址的端口号不正确</source>
        <translation>The port number of the service address is not valid</translation>
    </message>
    <message>
        <source>请填写服务地址，例如 http://monitor.example:8080/api</source>
        <translation>Enter the service address, e.g. http://monitor.example:8080/api</translation>
    </message>
    <message>
        <source>服务地址不能包含空格或控制字符</source>
        <translation>The service address cannot contain spaces or control characters</translation>
    </message>
    <message>
        <source>服务地址必须以 http:// 或 https:// 开头</source>
        <translation>The service address must start with http:// or https://</translation>
    </message>
    <message>
        <source>服务地址不能包含 ? 或 #</source>
        <translation>The service address cannot contain ? or #</translation>
    </message>
    <message>
        <source>服务地址的主机名不正确</source>
        <translation>The host name of the service address is not valid</translation>
    </message>
    <message>
        <source>服务地址的格式不正确</source>
        <translation>The service address is not a valid address</translation>
    </message>
</context>
<context>
    <name>AvailabilityColumn</name>
    <message>
        <source>监控项目</source>
        <translation>TaskTask</translation>
    </message>
    <message>
        <source>近 7 天可用率</source>
        <translation>7-day availability</translation>
    </message>
    <message>
        <source>显示近 7 天可用率</source>
        <translation>Show the 7-day availability</translation>
    </message>
    <message>
        <source>近 7 天可用率 %1，近 30 天 %2，30 天平均响应时间 %3</source>
        <translation>Availability: %1 over 7 days, %2 over 30 days; average response time over 30 days: %3</translation>
    </message>
</context>
<context>
    <name>AvailabilityFigures</name>
    <message>
        <source>无数据</source>
        <translation>no data</translation>
    </message>
    <message>
        <source>无事件记录</source>
        <translation>no event history</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message numerus="yes">
        <source>%n 次，共 %1，最长 %2</source>
        <translation>
            <numerusform>%n outage, %1 in all, the longest %2</numerusform>
            <numerusform>%n outages, %1 in all, the longest %2</numerusform>
        </translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)%1 (%2)</translation>
    </message>
    <message>
        <source>%1：可用率 %2，平均响应时间 %3</source>
        <translation>%1: availability %2, average response time %3</translation>
    </message>
</context>
<context>
    <name>AvailabilityReport</name>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)CSV files (*.csv)</translation>
    </message>
    <message>
        <source>HTML 文件 (*.html)</source>
        <translation>HTML files (*.html)</translation>
    </message>
    <message>
        <source>可用率报告</source>
        <translation>Availability report</translation>
    </message>
    <message>
        <source>期间：%1 至 %2（%3 天）</source>
        <translation>Period: %1 to %2 (%3 days)</translation>
    </message>
    <message>
        <source>生成于 %1</source>
        <translation>Generated %1</translation>
    </message>
    <message>
        <source>账号 %1 @ %2</source>
        <translation>Account %1 @ %2</translation>
    </message>
    <message>
        <source>这个账号没有保存的监控项目列表。</source>
        <translation>This account has no stored task list.</translation>
    </message>
    <message>
        <source>这个账号没有监控项目。</source>
        <translation>This account has no tasks.</translation>
    </message>
    <message>
        <source>监控项目</source>
        <translation>TaskTask</translation>
    </message>
    <message>
        <source>可用率</source>
        <translation>AvailabilityAvailability</translation>
    </message>
    <message>
        <source>有数据天数</source>
        <translation>Days with data</translation>
    </message>
    <message>
        <source>平均响应时间</source>
        <translation>Average response timeAverage response time</translation>
    </message>
    <message>
        <source>最差一天</source>
        <translation>Worst day</translation>
    </message>
    <message>
        <source>本机所见异常</source>
        <translation>Outages seen locally</translation>
    </message>
    <message>
        <source>每日可用率</source>
        <translation>Daily availability</translation>
    </message>
    <message>
        <source>可用率：期间内各天可用率（监控宝报告中每天的 uptime_percent）的平均值，只算有数据的天，每天同等权重，向下取两位小数；“有数据天数”是其中可用率为数字的天数与期间天数。</source>
        <translation>Availability: the mean of the daily availability (each day&apos;s uptime_percent in the service&apos;s report) over the days of the period that have data, each day weighing the same, rounded down to two decimals; &quot;Days with data&quot; counts the days whose availability is a number, out of the days of the period.</translation>
    </message>
    <message>
        <source>平均响应时间：期间内各天平均响应时间（resp_time_avg）的平均值，每天同等权重，单位毫秒。</source>
        <translation>Average response time: the mean of the daily average response times (resp_time_avg) over the period, each day weighing the same, in milliseconds.</translation>
    </message>
    <message>
        <source>最差一天：期间内可用率最低的一天，相同时取最早的一天。</source>
        <translation>Worst day: the day of the lowest availability in the period; of equal days, the earliest.</translation>
    </message>
    <message>
        <source>本机所见异常：Zarvo 自己在事件记录中看到的这个监控项目的异常（从异常到恢复），次数、总时长和最长的一次；只算落在期间内的部分，尚未恢复的算到生成报告时。Zarvo 未运行时发生的异常不在其中，所以它不是监控宝的可用率。</source>
        <translation>Outages seen locally: the outages of the task that Zarvo itself saw and kept in its event history (from a failure to its recovery): how many, their total length and the longest; only the part within the period counts, and one not yet recovered lasts until the report was made. Outages while Zarvo was not running are not among them, so this is not the service&apos;s availability.</translation>
    </message>
    <message>
        <source>无数据：报告中没有这一天，或这一天的可用率不是数字。报告文件读不出来时，这个监控项目的每个数值都是“无数据”。</source>
        <translation>No data: the report has no row for the day, or the day&apos;s availability is not a number. Where the report file cannot be read, every figure of the task is &quot;no data&quot;.</translation>
    </message>
    <message>
        <source>计算方法</source>
        <translation>How the figures are computed</translation>
    </message>
    <message>
        <source>无数据的日期</source>
        <translation>Days without data</translation>
    </message>
    <message>
        <source>报告文件读不出来，全部 %1 天无数据</source>
        <translation>the report file cannot be read; no data on all %1 days</translation>
    </message>
    <message>
        <source>全部 %1 天</source>
        <translation>all %1 days</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>服务地址</source>
        <translation>Service addressService address</translation>
    </message>
    <message>
        <source>任务编号</source>
        <translation>Task id</translation>
    </message>
    <message>
        <source>第一天</source>
        <translation>First day</translation>
    </message>
    <message>
        <source>最后一天</source>
        <translation>Last day</translation>
    </message>
    <message>
        <source>可用率（%）</source>
        <translation>Availability (%)Availability (%)</translation>
    </message>
    <message>
        <source>期间天数</source>
        <translation>Days in the period</translation>
    </message>
    <message>
        <source>平均响应时间（ms）</source>
        <translation>Average response time (ms)</translation>
    </message>
    <message>
        <source>最差一天可用率（%）</source>
        <translation>Availability of the worst day (%)</translation>
    </message>
    <message>
        <source>本机所见异常次数</source>
        <translation>Outages seen locally</translation>
    </message>
    <message>
        <source>本机所见异常总时长（秒）</source>
        <translation>Total length of the outages seen locally (s)</translation>
    </message>
    <message>
        <source>本机所见最长异常（秒）</source>
        <translation>Longest outage seen locally (s)</translation>
    </message>
    <message>
        <source>保存可用率报告</source>
        <translation>Save the availability report</translation>
    </message>
    <message>
        <source>可用率报告 %1</source>
        <translation>availability report %1</translation>
    </message>
    <message>
        <source>可用率报告没有写到 %1：%2</source>
        <translation>The availability report was not written to %1: %2</translation>
    </message>
</context>
<context>
    <name>AvailabilityReportDialog</name>
    <message>
        <source>可用率报告</source>
        <translation>Availability report</translation>
    </message>
    <message>
        <source>全部账号</source>
        <translation>All accounts</translation>
    </message>
    <message>
        <source>账号：</source>
        <translation>Account:</translation>
    </message>
    <message>
        <source>上个月</source>
        <translation>Last month</translation>
    </message>
    <message>
        <source>本月</source>
        <translation>This month</translation>
    </message>
    <message>
        <source>最近 7 天</source>
        <translation>Last 7 days</translation>
    </message>
    <message>
        <source>指定日期</source>
        <translation>Range of days</translation>
    </message>
    <message>
        <source>期间：</source>
        <translation>Period:</translation>
    </message>
    <message>
        <source>从：</source>
        <translation>From:</translation>
    </message>
    <message>
        <source>到：</source>
        <translation>To:</translation>
    </message>
    <message>
        <source>格式：</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OKOK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>CancelCancel</translation>
    </message>
</context>
<context>
    <name>ChartEntry</name>
    <message>
        <source>响应时间图表…</source>
        <translation>Response time chart…</translation>
    </message>
    <message>
        <source>静音 1 小时</source>
        <translation>Mute for 1 hour</translation>
    </message>
    <message>
        <source>静音到恢复为止</source>
        <translation>Mute until recovered</translation>
    </message>
    <message>
        <source>取消静音</source>
        <translation>Unmute</translation>
    </message>
    <message>
        <source>查看事件记录</source>
        <translation>View event history</translation>
    </message>
</context>
<context>
    <name>ChartWindow</name>
    <message>
        <source>%1 — 响应时间</source>
        <translation>%1 — Response time</translation>
    </message>
    <message>
        <source>此任务已不在账户中，图表保留最后读到的数据。</source>
        <translation>This task is no longer in the account; the chart keeps the last data read.</translation>
    </message>
    <message>
        <source>暂无报告数据</source>
        <translation>No report data yet</translation>
    </message>
    <message>
        <source>保存图片…</source>
        <translation>Save image…</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>响应时间（毫秒）</source>
        <translation>Response time (ms)</translation>
    </message>
    <message>
        <source>可用率（%）</source>
        <translation>Availability (%)</translation>
    </message>
    <message>
        <source>异常时段</source>
        <translation>Outages</translation>
    </message>
    <message>
        <source>可用率</source>
        <translation>Availability</translation>
    </message>
    <message>
        <source>最小—最大响应时间</source>
        <translation>Min–max response time</translation>
    </message>
    <message>
        <source>平均响应时间</source>
        <translation>Average response time</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save image</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>图片没有保存到 %1：%2</source>
        <translation>The image was not saved to %1: %2</translation>
    </message>
</context>
<context>
    <name>ClearPassword</name>
    <message>
        <source>此地址使用 http://，密码将不加密发送。</source>
        <translation>This address uses http://: the password is sent unencrypted.</translation>
    </message>
</context>
<context>
    <name>ConnectionCheck</name>
    <message numerus="yes">
        <source>连接成功，共 %n 个监控项目</source>
        <translation>
            <numerusform>Connected: %n task</numerusform>
            <numerusform>Connected: %n tasks</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DialogBuilder</name>
    <message>
        <source>欢迎反馈：%1</source>
        <translation>Feedback welcome: %1</translation>
    </message>
</context>
<context>
    <name>DialogTemplates</name>
    <message>
        <source>欢迎反馈：&lt;a href=&quot;https://zarvo.example/help&quot;&gt;https://zarvo.example/help&lt;/a&gt;</source>
        <translation>Feedback: &lt;a href=&quot;https://zarvo.example/help&quot;&gt;https://zarvo.example/help&lt;/a&gt;</translation>
    </message>
    <message>
        <source>开始监控</source>
        <translation>Start monitoring</translation>
    </message>
    <message>
        <source>停止监控</source>
        <translation>Stop monitoring</translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>监控宝登录信息</source>
        <translation>Monitoring account</translation>
    </message>
    <message>
        <source>用户名：</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>目前状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>记住我的信息</source>
        <translation>Remember me</translation>
    </message>
    <message>
        <source>设置成开机启动</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>只看异常</source>
        <translation>Failing only</translation>
    </message>
    <message>
        <source>Zarvo，Verssion 0.5 </source>
        <translation>Zarvo, version 0.5 </translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>请稍候，程序正在加载数据。。。。</source>
        <translation>Please wait, loading data…</translation>
    </message>
    <message>
        <source>Zarvo [作者：Quillfen]</source>
        <translation>Zarvo [by Quillfen]</translation>
    </message>
    <message>
        <source>关于 Zarvo</source>
        <translation>About Zarvo</translation>
    </message>
</context>
<context>
    <name>Duration</name>
    <message>
        <source>%1 天</source>
        <translation>%1 d</translation>
    </message>
    <message>
        <source>%1 小时</source>
        <translation>%1 h</translation>
    </message>
    <message>
        <source>%1 分</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
</context>
<context>
    <name>EventKind</name>
    <message>
        <source>异常</source>
        <translation>Failing</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Recovered</translation>
    </message>
    <message>
        <source>新增</source>
        <translation>Added</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Removed</translation>
    </message>
    <message>
        <source>无法连接</source>
        <translation>Unreachable</translation>
    </message>
    <message>
        <source>账号被拒绝</source>
        <translation>Account rejected</translation>
    </message>
    <message>
        <source>服务器错误</source>
        <translation>Server error</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Timed out</translation>
    </message>
    <message>
        <source>服务恢复</source>
        <translation>Service recovered</translation>
    </message>
    <message>
        <source>开始监控</source>
        <translation>Monitoring started</translation>
    </message>
    <message>
        <source>停止监控</source>
        <translation>Monitoring stopped</translation>
    </message>
</context>
<context>
    <name>EventSubject</name>
    <message>
        <source>账号 %1</source>
        <translation>Account %1</translation>
    </message>
</context>
<context>
    <name>FetchFailure</name>
    <message>
        <source>监控宝服务器返回的文档过大</source>
        <translation>The monitoring service sent a document that is too large</translation>
    </message>
    <message>
        <source>监控宝服务器返回错误 HTTP %1</source>
        <translation>The monitoring service returned error HTTP %1</translation>
    </message>
    <message>
        <source>无法保存监控宝的数据</source>
        <translation>Cannot save the monitoring data</translation>
    </message>
    <message>
        <source>无法保存监控宝的数据（%1）</source>
        <translation>Cannot save the monitoring data (%1)</translation>
    </message>
    <message>
        <source>监控宝的用户名和密码不正确</source>
        <translation>Wrong user name or password</translation>
    </message>
    <message>
        <source>监控宝服务器响应超时</source>
        <translation>The monitoring service timed out</translation>
    </message>
    <message>
        <source>无法连接监控宝服务器</source>
        <translation>Cannot reach the monitoring service</translation>
    </message>
    <message>
        <source>账号被拒绝</source>
        <translation>account rejected</translation>
    </message>
    <message>
        <source>文档过大</source>
        <translation>document too large</translation>
    </message>
    <message>
        <source>服务器错误 HTTP %1</source>
        <translation>server error HTTP %1</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>无法保存数据</source>
        <translation>cannot store the data</translation>
    </message>
    <message>
        <source>无法连接</source>
        <translation>cannot connect</translation>
    </message>
    <message>
        <source>任务过多：监控项目超过 %1 个</source>
        <translation>Too many tasks: more than %1 monitoring tasks</translation>
    </message>
    <message>
        <source>任务过多</source>
        <translation>too many tasks</translation>
    </message>
    <message>
        <source>账号文件夹是符号链接，未使用</source>
        <translation>the account folder is a symbolic link and is not used</translation>
    </message>
    <message>
        <source>账号文件夹不是文件夹，未使用</source>
        <translation>the account folder is not a folder and is not used</translation>
    </message>
    <message>
        <source>账号文件夹属于其他用户，未使用</source>
        <translation>the account folder belongs to another user and is not used</translation>
    </message>
    <message>
        <source>无法打开账号文件夹（%1）</source>
        <translation>cannot open the account folder (%1)</translation>
    </message>
</context>
<context>
    <name>HistoryFeed</name>
    <message>
        <source>数据库被另一个程序锁定（%1），本次的记录已略过</source>
        <translation>The database is locked by another program (%1); these events were skipped</translation>
    </message>
    <message>
        <source>无法写入 %1（%2）</source>
        <translation>Cannot write %1 (%2)</translation>
    </message>
    <message>
        <source>%1 由更新版本的程序写入（%2）</source>
        <translation>%1 was written by a newer version of the program (%2)</translation>
    </message>
    <message>
        <source>%1 已损坏（%2）</source>
        <translation>%1 is damaged (%2)</translation>
    </message>
    <message>
        <source>事件记录不可用：%1</source>
        <translation>The event history is not available: %1</translation>
    </message>
    <message>
        <source>事件记录文件已损坏（%1），已移到 %2，已新建事件记录</source>
        <translation>The event history file was damaged (%1); it was moved to %2 and a new history was started</translation>
    </message>
    <message>
        <source>事件记录暂时无法写入：数据库被另一个程序锁定（%1），记录将在其解锁后写入</source>
        <translation>The event history cannot be written for now: the database is locked by another program (%1); the events will be written once it is unlocked</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>监控项目</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>持续时间</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>%1
账号：%2</source>
        <translation>%1
Account: %2</translation>
    </message>
    <message>
        <source>事件记录</source>
        <translation>Event history</translation>
    </message>
    <message>
        <source>只看异常与恢复</source>
        <translation>Failures and recoveries only</translation>
    </message>
    <message>
        <source>导出 CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>监控项目：</source>
        <translation>Task:</translation>
    </message>
    <message>
        <source>全部监控项目</source>
        <translation>All tasks</translation>
    </message>
    <message>
        <source>导出 CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>事件记录.csv</source>
        <translation>event-history.csv</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>事件记录读不出来</source>
        <translation>The event history cannot be read</translation>
    </message>
    <message>
        <source>事件记录没有导出到 %1：%2</source>
        <translation>The event history was not exported to %1: %2</translation>
    </message>
    <message>
        <source>%1 — %2 @ %3</source>
        <translation>%1 — %2 @ %3</translation>
    </message>
    <message>
        <source>%1 @ %2</source>
        <translation>%1 @ %2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>监控宝的用户名和密码不能为空！</source>
        <translation>Enter the user name and the password!</translation>
    </message>
    <message>
        <source>网站监视器 Zarvo [Quillfen]</source>
        <translation>Website monitor Zarvo [Quillfen]</translation>
    </message>
    <message>
        <source>目前状态：</source>
        <translation>Status: </translation>
    </message>
    <message>
        <source>关于 Zarvo(&amp;A)...</source>
        <translation>&amp;About Zarvo...</translation>
    </message>
    <message>
        <source>设置(&amp;S)…</source>
        <translation>&amp;Settings…</translation>
    </message>
    <message>
        <source>事件记录(&amp;H)…</source>
        <translation>Event &amp;history…</translation>
    </message>
    <message>
        <source>显示主窗口</source>
        <translation>Show main window</translation>
    </message>
    <message>
        <source>立即刷新</source>
        <translation>Refresh now</translation>
    </message>
    <message>
        <source>事件记录</source>
        <translation>Event history</translation>
    </message>
    <message>
        <source>设置…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>确定退出吗?</source>
        <translation>Exit Zarvo?</translation>
    </message>
    <message>
        <source>请确认！</source>
        <translation>Please confirm</translation>
    </message>
    <message>
        <source>Zarvo 提示！</source>
        <translation>Zarvo alert</translation>
    </message>
    <message>
        <source>系统密钥环不可用，密码未保存</source>
        <translation>The desktop keyring is not available; the password was not saved</translation>
    </message>
    <message>
        <source>Zarvo 提示！（%1）</source>
        <translation>Zarvo alert (%1)</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>可用率报告…</source>
        <translation>Availability report…</translation>
    </message>
    <message>
        <source>可用率报告(&amp;R)…</source>
        <translation>Availability &amp;report…</translation>
    </message>
    <message>
        <source>… 等 %1 个</source>
        <translation>… %1 in all</translation>
    </message>
    <message>
        <source>恢复提醒</source>
        <translation>Resume alerts</translation>
    </message>
    <message>
        <source>暂停提醒 1 小时</source>
        <translation>Pause alerts for 1 hour</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>静音 1 小时</source>
        <translation>Mute for 1 hour</translation>
    </message>
    <message>
        <source>异常：%1</source>
        <translation>Failing: %1</translation>
    </message>
    <message>
        <source>；提醒已暂停至 %1</source>
        <translation>; alerts paused until %1</translation>
    </message>
</context>
<context>
    <name>MonitoringState</name>
    <message>
        <source>未开始监控</source>
        <translation>Not monitoring</translation>
    </message>
    <message>
        <source>%1（自 %2 起，显示 %3 的数据）</source>
        <translation>%1 (since %2, showing data of %3)</translation>
    </message>
    <message>
        <source>%1（自 %2 起）</source>
        <translation>%1 (since %2)</translation>
    </message>
    <message numerus="yes">
        <source>全部正常（%n 个监控项目，显示 %1 的数据）</source>
        <translation>
            <numerusform>All OK (%n task, showing data of %1)</numerusform>
            <numerusform>All OK (%n tasks, showing data of %1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>全部正常（%n 个监控项目）</source>
        <translation>
            <numerusform>All OK (%n task)</numerusform>
            <numerusform>All OK (%n tasks)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个监控项目异常（%1 个已静音，显示 %2 的数据）</source>
        <translation>
            <numerusform>%n task failing (%1 muted, showing data of %2)</numerusform>
            <numerusform>%n tasks failing (%1 muted, showing data of %2)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个监控项目异常（%1 个已静音）</source>
        <translation>
            <numerusform>%n task failing (%1 muted)</numerusform>
            <numerusform>%n tasks failing (%1 muted)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个监控项目异常（显示 %1 的数据）</source>
        <translation>
            <numerusform>%n task failing (showing data of %1)</numerusform>
            <numerusform>%n tasks failing (showing data of %1)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个监控项目异常</source>
        <translation>
            <numerusform>%n task failing</numerusform>
            <numerusform>%n tasks failing</numerusform>
        </translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message numerus="yes">
        <source>全部正常（%n 个监控项目，共 %1 个账号）</source>
        <translation>
            <numerusform>All OK (%n task, %1 accounts)</numerusform>
            <numerusform>All OK (%n tasks, %1 accounts)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个监控项目异常（%1 个已静音，共 %2 个账号）</source>
        <translation>
            <numerusform>%n task failing (%1 muted, %2 accounts)</numerusform>
            <numerusform>%n tasks failing (%1 muted, %2 accounts)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个监控项目异常（共 %1 个账号）</source>
        <translation>
            <numerusform>%n task failing (%1 accounts)</numerusform>
            <numerusform>%n tasks failing (%1 accounts)</numerusform>
        </translation>
    </message>
    <message>
        <source>%1；%2</source>
        <translation>%1; %2</translation>
    </message>
    <message>
        <source>密码不可用</source>
        <translation>Password unavailable</translation>
    </message>
</context>
<context>
    <name>MuteMarks</name>
    <message>
        <source>已静音，恢复后自动取消</source>
        <translation>Muted until it recovers</translation>
    </message>
    <message>
        <source>已静音至 %1</source>
        <translation>Muted until %1</translation>
    </message>
</context>
<context>
    <name>ReportDay</name>
    <message>
        <source>%1 毫秒</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>可用率：%1</source>
        <translation>Availability: %1</translation>
    </message>
    <message>
        <source>平均：%1</source>
        <translation>Average: %1</translation>
    </message>
    <message>
        <source>最小：%1</source>
        <translation>Minimum: %1</translation>
    </message>
    <message>
        <source>最大：%1</source>
        <translation>Maximum: %1</translation>
    </message>
</context>
<context>
    <name>ReportList</name>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>可用率</source>
        <translation>Availability</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>请先在主窗口填写监控宝的用户名和密码</source>
        <translation>Enter the user name and the password in the main window first</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>服务地址</source>
        <translation>Service address</translation>
    </message>
    <message>
        <source>服务地址错误</source>
        <translation>Service address error</translation>
    </message>
    <message>
        <source>提醒方式</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>弹窗</source>
        <translation>Message box</translation>
    </message>
    <message>
        <source>桌面通知</source>
        <translation>Desktop notification</translation>
    </message>
    <message>
        <source>两者</source>
        <translation>Both</translation>
    </message>
    <message>
        <source>仅在状态变化时提醒(&amp;O)</source>
        <translation>Alert &amp;only when the state changes</translation>
    </message>
    <message>
        <source>仅在状态变化时提醒</source>
        <translation>Alert only when the state changes</translation>
    </message>
    <message>
        <source>任务列表刷新间隔（分钟）</source>
        <translation>Task list refresh interval (minutes)</translation>
    </message>
    <message>
        <source>报告刷新间隔（分钟）</source>
        <translation>Report refresh interval (minutes)</translation>
    </message>
    <message>
        <source>超时（秒）</source>
        <translation>Time-out (seconds)</translation>
    </message>
    <message>
        <source>事件保留天数</source>
        <translation>Days to keep events</translation>
    </message>
    <message>
        <source>开机自动启动(&amp;A)</source>
        <translation>Start &amp;automatically at login</translation>
    </message>
    <message>
        <source>开机自动启动</source>
        <translation>Start automatically at login</translation>
    </message>
    <message>
        <source>测试连接(&amp;T)</source>
        <translation>&amp;Test connection</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <source>连接结果</source>
        <translation>Connection result</translation>
    </message>
    <message>
        <source>服务地址(&amp;S):</source>
        <translation>&amp;Service address:</translation>
    </message>
    <message>
        <source>提醒方式(&amp;M):</source>
        <translation>Alert &amp;method:</translation>
    </message>
    <message>
        <source>任务列表刷新间隔（分钟）(&amp;L):</source>
        <translation>Task &amp;list refresh interval (minutes):</translation>
    </message>
    <message>
        <source>报告刷新间隔（分钟）(&amp;R):</source>
        <translation>&amp;Report refresh interval (minutes):</translation>
    </message>
    <message>
        <source>超时（秒）(&amp;I):</source>
        <translation>T&amp;ime-out (seconds):</translation>
    </message>
    <message>
        <source>事件保留天数(&amp;D):</source>
        <translation>&amp;Days to keep events:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在连接…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>无法保存设置文件 %1，设置仅在本次运行中有效</source>
        <translation>Cannot save the settings file %1; the settings last only for this run</translation>
    </message>
    <message>
        <source>无法删除开机启动项</source>
        <translation>Cannot remove the start-at-login entry</translation>
    </message>
    <message>
        <source>添加失败，可能是权限问题！</source>
        <translation>Could not add the entry, perhaps for lack of permission!</translation>
    </message>
    <message>
        <source>开机自动启动设置成功</source>
        <translation>Zarvo now starts at login</translation>
    </message>
    <message>
        <source>在系统密钥环中保存密码</source>
        <translation>Save the password in the desktop keyring</translation>
    </message>
    <message>
        <source>其他账号</source>
        <translation>Other accounts</translation>
    </message>
    <message>
        <source>添加账号…</source>
        <translation>Add account…</translation>
    </message>
    <message>
        <source>添加账号</source>
        <translation>Add account</translation>
    </message>
    <message>
        <source>编辑账号…</source>
        <translation>Edit account…</translation>
    </message>
    <message>
        <source>编辑账号</source>
        <translation>Edit account</translation>
    </message>
    <message>
        <source>删除账号</source>
        <translation>Delete account</translation>
    </message>
    <message>
        <source>其他账号(&amp;C):</source>
        <translation>Other a&amp;ccounts:</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 — 未启用</source>
        <translation>%1 — disabled</translation>
    </message>
    <message>
        <source>删除账号 %1 及其下载的数据？</source>
        <translation>Delete the account %1 and the data downloaded for it?</translation>
    </message>
    <message>
        <source>提醒时播放声音(&amp;U)</source>
        <translation>Play a so&amp;und with alerts</translation>
    </message>
    <message>
        <source>提醒时播放声音</source>
        <translation>Play a sound with alerts</translation>
    </message>
    <message>
        <source>声音文件</source>
        <translation>Sound file</translation>
    </message>
    <message>
        <source>系统声音主题的提示音</source>
        <translation>The sound theme&apos;s alert sound</translation>
    </message>
    <message>
        <source>试听</source>
        <translation>Listen</translation>
    </message>
    <message>
        <source>重复声音间隔（分钟）</source>
        <translation>Repeat the sound every (minutes)</translation>
    </message>
    <message>
        <source>不重复</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>声音文件(&amp;F):</source>
        <translation>Sound &amp;file:</translation>
    </message>
    <message>
        <source>重复声音间隔（分钟）(&amp;P):</source>
        <translation>Re&amp;peat the sound every (minutes):</translation>
    </message>
    <message>
        <source>最多可监控 %1 个其他账号</source>
        <translation>At most %1 further accounts can be monitored</translation>
    </message>
</context>
<context>
    <name>StartFailure</name>
    <message>
        <source>监控宝的用户名和密码不正确，请重新输入！</source>
        <translation>Wrong user name or password, please enter them again!</translation>
    </message>
    <message>
        <source>监控宝服务器返回的文档过大，请稍后再试！</source>
        <translation>The monitoring service sent a document that is too large, please try again later!</translation>
    </message>
    <message>
        <source>监控宝服务器返回错误（HTTP %1），请稍后再试！</source>
        <translation>The monitoring service returned an error (HTTP %1), please try again later!</translation>
    </message>
    <message>
        <source>监控宝服务器响应超时，请稍后再试！</source>
        <translation>The monitoring service timed out, please try again later!</translation>
    </message>
    <message>
        <source>无法在工作目录中保存数据，请检查磁盘空间和权限！</source>
        <translation>Cannot save data in the working folder, please check the disk space and permissions!</translation>
    </message>
    <message>
        <source>无法在工作目录中保存数据（%1），请检查磁盘空间和权限！</source>
        <translation>Cannot save data in the working folder (%1), please check the disk space and permissions!</translation>
    </message>
    <message>
        <source>无法连接监控宝服务器，请检查网络连接！</source>
        <translation>Cannot reach the monitoring service, please check the network connection!</translation>
    </message>
    <message>
        <source>任务过多：监控项目超过 %1 个，无法监控这个账号！</source>
        <translation>Too many tasks: the account has more than %1 monitoring tasks and cannot be monitored!</translation>
    </message>
</context>
<context>
    <name>TaskFilter</name>
    <message>
        <source>筛选监控项目</source>
        <translation>Filter tasks</translation>
    </message>
    <message>
        <source>筛选（Ctrl+F）</source>
        <translation>Filter (Ctrl+F)</translation>
    </message>
    <message numerus="yes">
        <source>显示 %1 / %n 个监控项目</source>
        <translation>
            <numerusform>Showing %1 of %n task</numerusform>
            <numerusform>Showing %1 of %n tasks</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TaskList</name>
    <message>
        <source>请注意：名称为 【%1】 的监控项目出现异常，请检查！</source>
        <translation>Attention: the task &quot;%1&quot; is failing, please check it!</translation>
    </message>
</context>
<context>
    <name>TaskLook</name>
    <message>
        <source>异常自 %1</source>
        <translation>Failing since %1</translation>
    </message>
    <message>
        <source>无法刷新，显示 %1 的数据</source>
        <translation>Cannot refresh; showing the data of %1</translation>
    </message>
</context>
</TS>
