<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BatchConversion</name>
    <message>
        <source>“%1”已存在，没有替换</source>
        <translation>“%1” already exists; not replaced</translation>
    </message>
</context>
<context>
    <name>BatchDestination</name>
    <message>
        <source>保留拍摄信息（相机、日期、作者，不含位置）</source>
        <translation>Keep the photo details (camera, date, author; no location)</translation>
    </message>
    <message>
        <source>把全部压缩结果保存到哪里？</source>
        <translation>Where should all the results be saved?</translation>
    </message>
    <message>
        <source>保存到文件夹…</source>
        <translation>Into a folder…</translation>
    </message>
    <message>
        <source>保存在原图旁边（文件名加 %1）</source>
        <translation>Beside the originals (names with %1)</translation>
    </message>
    <message>
        <source>选择保存的文件夹</source>
        <translation>Choose the folder to save into</translation>
    </message>
</context>
<context>
    <name>BatchList</name>
    <message>
        <source>图片</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>原大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>压缩后</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>节省</source>
        <translation>Saving</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>全部保存</source>
        <translation>Save all</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>已保存：%1</source>
        <translation>Saved: %1</translation>
    </message>
    <message>
        <source>（图片已损坏）</source>
        <translation> (picture damaged)</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>%1 / %2 张</source>
        <translation>%1 / %2 pictures</translation>
    </message>
    <message>
        <source>，%1 → %2（%3）</source>
        <translation>, %1 → %2 (%3)</translation>
    </message>
</context>
<context>
    <name>CompressionJob</name>
    <message>
        <source>Velmora  -  文件大小：%1KB</source>
        <translation>Velmora  -  File size: %1KB</translation>
    </message>
    <message>
        <source>（原 %1KB，%2%）</source>
        <translation> (was %1KB, %2%)</translation>
    </message>
</context>
<context>
    <name>FailureWords</name>
    <message>
        <source>（设置无效）</source>
        <translation> (invalid settings)</translation>
    </message>
    <message>
        <source>（找不到文件）</source>
        <translation> (file not found)</translation>
    </message>
    <message>
        <source>（无法读取：没有读取权限）</source>
        <translation> (cannot read: no permission to read)</translation>
    </message>
    <message>
        <source>（无法读取：这是一个文件夹）</source>
        <translation> (cannot read: this is a folder)</translation>
    </message>
    <message>
        <source>（无法读取：不是普通文件）</source>
        <translation> (cannot read: not a regular file)</translation>
    </message>
    <message>
        <source>（无法读取文件）</source>
        <translation> (cannot read the file)</translation>
    </message>
    <message>
        <source>（无法读取：不是支持的图片格式）</source>
        <translation> (cannot read: not a supported picture format)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种图片）</source>
        <translation> (cannot read: this kind of picture is not supported)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种 %1 图片）</source>
        <translation> (cannot read: this kind of %1 picture is not supported)</translation>
    </message>
    <message>
        <source>（无法读取：图片已损坏）</source>
        <translation> (cannot read: the picture is damaged)</translation>
    </message>
    <message>
        <source>（图片过大：%1×%2）</source>
        <translation> (picture too large: %1×%2)</translation>
    </message>
    <message>
        <source>（内存不足，无法读取图片）</source>
        <translation> (not enough memory to read the picture)</translation>
    </message>
    <message>
        <source>（临时文件夹无法使用）</source>
        <translation> (the temporary folder cannot be used)</translation>
    </message>
    <message>
        <source>（无法写入压缩结果）</source>
        <translation> (cannot write the compressed result)</translation>
    </message>
    <message>
        <source>（无法压缩到目标大小）</source>
        <translation> (cannot reach the target size)</translation>
    </message>
    <message>
        <source>（图片过大：JPEG 每边最多 %1 像素）</source>
        <translation> (picture too large: JPEG allows at most %1 pixels a side)</translation>
    </message>
    <message>
        <source>（转换失败）</source>
        <translation> (conversion failed)</translation>
    </message>
    <message>
        <source>（还没有图片）</source>
        <translation> (no picture yet)</translation>
    </message>
    <message>
        <source>（压缩率须为 1 到 100）</source>
        <translation> (quality must be 1 to 100)</translation>
    </message>
    <message>
        <source>（柔化率须为 0 到 100）</source>
        <translation> (smoothing must be 0 to 100)</translation>
    </message>
    <message>
        <source>（宽度和高度不能为负数）</source>
        <translation> (width and height cannot be negative)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>压缩优化</source>
        <translation>Optimise</translation>
    </message>
    <message>
        <source>灰度图片</source>
        <translation>Grayscale</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>压缩率</source>
        <comment>the JPEG quality, 1 to 100</comment>
        <translation>Quality</translation>
    </message>
    <message>
        <source>柔化率</source>
        <comment>the smoothing, 0 to 100</comment>
        <translation>Smooth</translation>
    </message>
    <message>
        <source>图片已损坏，只显示了能读出的部分</source>
        <translation>The picture is damaged: only the part that could be read is shown</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>保存中</source>
        <translation>Saving</translation>
    </message>
</context>
<context>
    <name>OpenDialog</name>
    <message>
        <source>图片文件(%1);;所有文件(*)</source>
        <translation>Pictures (%1);;All files (*)</translation>
    </message>
    <message>
        <source>打开图片</source>
        <translation>Open picture</translation>
    </message>
</context>
<context>
    <name>PictureBox</name>
    <message>
        <source>把图片拖到这里

%1

或按 Ctrl+O 打开图片</source>
        <translation>Drop a picture here

%1

or press Ctrl+O to open one</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Drive</source>
        <translation>Drive</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
</context>
<context>
    <name>SaveView</name>
    <message>
        <source>图片文件(*.jpg *.jpeg)</source>
        <translation>JPEG pictures (*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>信息：</source>
        <translation>Information:</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>no permission to write</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>只读的磁盘</source>
        <translation>read-only disk</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>this is a folder</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>the file name is too long</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>cannot write the file</translation>
    </message>
    <message>
        <source>“%1”已存在。要替换它吗？</source>
        <translation>“%1” already exists. Replace it?</translation>
    </message>
    <message>
        <source>“%1”是原图。要用压缩后的图片替换原图吗？原图将无法恢复。</source>
        <translation>“%1” is the original. Replace the original with the compressed picture? The original cannot be recovered.</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>保存失败（%1）</source>
        <translation>Saving failed (%1)</translation>
    </message>
    <message>
        <source>没有找到图片查看器（xdg-open），无法全屏显示。可以安装 xdg-utils，或先保存图片再打开。</source>
        <translation>No picture viewer (xdg-open) was found, so the picture cannot be shown full screen. Install xdg-utils, or save the picture first and open it.</translation>
    </message>
</context>
</TS>
