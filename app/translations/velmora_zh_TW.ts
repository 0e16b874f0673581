<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="zh_CN">
<context>
    <name>BatchConversion</name>
    <message>
        <source>“%1”已存在，没有替换</source>
        <translation>「%1」已存在，沒有取代</translation>
    </message>
</context>
<context>
    <name>BatchDestination</name>
    <message>
        <source>保留拍摄信息（相机、日期、作者，不含位置）</source>
        <translation>保留拍攝資訊（相機、日期、作者，不含位置）</translation>
    </message>
    <message>
        <source>把全部压缩结果保存到哪里？</source>
        <translation>要把全部壓縮結果儲存到哪裡？</translation>
    </message>
    <message>
        <source>保存到文件夹…</source>
        <translation>儲存到資料夾…</translation>
    </message>
    <message>
        <source>保存在原图旁边（文件名加 %1）</source>
        <translation>儲存在原圖旁邊（檔名加 %1）</translation>
    </message>
    <message>
        <source>选择保存的文件夹</source>
        <translation>選擇儲存的資料夾</translation>
    </message>
</context>
<context>
    <name>BatchList</name>
    <message>
        <source>图片</source>
        <translation>圖片</translation>
    </message>
    <message>
        <source>原大小</source>
        <translation>原大小</translation>
    </message>
    <message>
        <source>压缩后</source>
        <translation>壓縮後</translation>
    </message>
    <message>
        <source>节省</source>
        <translation>節省</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>狀態</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>全部保存</source>
        <translation>全部儲存</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>等待中</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>已保存：%1</source>
        <translation>已儲存：%1</translation>
    </message>
    <message>
        <source>（图片已损坏）</source>
        <translation>（圖片已損毀）</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>%1 / %2 张</source>
        <translation>%1 / %2 張</translation>
    </message>
    <message>
        <source>，%1 → %2（%3）</source>
        <translation>，%1 → %2（%3）</translation>
    </message>
</context>
<context>
    <name>CompressionJob</name>
    <message>
        <source>Velmora  -  文件大小：%1KB</source>
        <translation>Velmora  -  檔案大小：%1KB</translation>
    </message>
    <message>
        <source>（原 %1KB，%2%）</source>
        <translation>（原 %1KB，%2%）</translation>
    </message>
</context>
<context>
    <name>FailureWords</name>
    <message>
        <source>（设置无效）</source>
        <translation>（設定無效）</translation>
    </message>
    <message>
        <source>（找不到文件）</source>
        <translation>（找不到檔案）</translation>
    </message>
    <message>
        <source>（无法读取：没有读取权限）</source>
        <translation>（無法讀取：沒有讀取權限）</translation>
    </message>
    <message>
        <source>（无法读取：这是一个文件夹）</source>
        <translation>（無法讀取：這是一個資料夾）</translation>
    </message>
    <message>
        <source>（无法读取：不是普通文件）</source>
        <translation>（無法讀取：不是一般檔案）</translation>
    </message>
    <message>
        <source>（无法读取文件）</source>
        <translation>（無法讀取檔案）</translation>
    </message>
    <message>
        <source>（无法读取：不是支持的图片格式）</source>
        <translation>（無法讀取：不是支援的圖片格式）</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种图片）</source>
        <translation>（無法讀取：不支援這種圖片）</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种 %1 图片）</source>
        <translation>（無法讀取：不支援這種 %1 圖片）</translation>
    </message>
    <message>
        <source>（无法读取：图片已损坏）</source>
        <translation>（無法讀取：圖片已損毀）</translation>
    </message>
    <message>
        <source>（图片过大：%1×%2）</source>
        <translation>（圖片過大：%1×%2）</translation>
    </message>
    <message>
        <source>（内存不足，无法读取图片）</source>
        <translation>（記憶體不足，無法讀取圖片）</translation>
    </message>
    <message>
        <source>（临时文件夹无法使用）</source>
        <translation>（暫存資料夾無法使用）</translation>
    </message>
    <message>
        <source>（无法写入压缩结果）</source>
        <translation>（無法寫入壓縮結果）</translation>
    </message>
    <message>
        <source>（无法压缩到目标大小）</source>
        <translation>（無法壓縮到目標大小）</translation>
    </message>
    <message>
        <source>（图片过大：JPEG 每边最多 %1 像素）</source>
        <translation>（圖片過大：JPEG 每邊最多 %1 像素）</translation>
    </message>
    <message>
        <source>（转换失败）</source>
        <translation>（轉換失敗）</translation>
    </message>
    <message>
        <source>（还没有图片）</source>
        <translation>（還沒有圖片）</translation>
    </message>
    <message>
        <source>（压缩率须为 1 到 100）</source>
        <translation>（壓縮率須為 1 到 100）</translation>
    </message>
    <message>
        <source>（柔化率须为 0 到 100）</source>
        <translation>（柔化率須為 0 到 100）</translation>
    </message>
    <message>
        <source>（宽度和高度不能为负数）</source>
        <translation>（寬度和高度不能為負數）</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>宽度</source>
        <translation>寬度</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>高度</translation>
    </message>
    <message>
        <source>压缩优化</source>
        <translation>最佳化</translation>
    </message>
    <message>
        <source>灰度图片</source>
        <translation>灰階圖片</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>儲存圖片</translation>
    </message>
    <message>
        <source>压缩率</source>
        <comment>the JPEG quality, 1 to 100</comment>
        <translation>壓縮率</translation>
    </message>
    <message>
        <source>柔化率</source>
        <comment>the smoothing, 0 to 100</comment>
        <translation>柔化率</translation>
    </message>
    <message>
        <source>图片已损坏，只显示了能读出的部分</source>
        <translation>圖片已損毀，只顯示了能讀出的部分</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>等待中</translation>
    </message>
    <message>
        <source>保存中</source>
        <translation>儲存中</translation>
    </message>
</context>
<context>
    <name>OpenDialog</name>
    <message>
        <source>图片文件(%1);;所有文件(*)</source>
        <translation>圖片檔案(%1);;所有檔案(*)</translation>
    </message>
    <message>
        <source>打开图片</source>
        <translation>開啟圖片</translation>
    </message>
</context>
<context>
    <name>PictureBox</name>
    <message>
        <source>把图片拖到这里

%1

或按 Ctrl+O 打开图片</source>
        <translation>把圖片拖到這裡

%1

或按 Ctrl+O 開啟圖片</translation>
    </message>
    <message>
        <source>、</source>
        <translation>、</translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Drive</source>
        <translation>磁碟機</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>資料夾</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
</context>
<context>
    <name>SaveView</name>
    <message>
        <source>图片文件(*.jpg *.jpeg)</source>
        <translation>圖片檔案(*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>信息：</source>
        <translation>資訊：</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>沒有寫入權限</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>資料夾不存在</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>磁碟已滿</translation>
    </message>
    <message>
        <source>只读的磁盘</source>
        <translation>唯讀的磁碟</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>這是一個資料夾</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>檔名太長</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>無法寫入檔案</translation>
    </message>
    <message>
        <source>“%1”已存在。要替换它吗？</source>
        <translation>「%1」已存在。要取代它嗎？</translation>
    </message>
    <message>
        <source>“%1”是原图。要用压缩后的图片替换原图吗？原图将无法恢复。</source>
        <translation>「%1」是原圖。要用壓縮後的圖片取代原圖嗎？原圖將無法復原。</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>儲存成功</translation>
    </message>
    <message>
        <source>保存失败（%1）</source>
        <translation>儲存失敗（%1）</translation>
    </message>
    <message>
        <source>没有找到图片查看器（xdg-open），无法全屏显示。可以安装 xdg-utils，或先保存图片再打开。</source>
        <translation>找不到圖片檢視器（xdg-open），無法全螢幕顯示。可以安裝 xdg-utils，或先儲存圖片再開啟。</translation>
    </message>
</context>
</TS>
