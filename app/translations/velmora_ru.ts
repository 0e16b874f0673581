<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="zh_CN">
<context>
    <name>BatchConversion</name>
    <message>
        <source>“%1”已存在，没有替换</source>
        <translation>«%1» уже существует; не заменён</translation>
    </message>
</context>
<context>
    <name>BatchDestination</name>
    <message>
        <source>保留拍摄信息（相机、日期、作者，不含位置）</source>
        <translation>Сохранить сведения о снимке (камера, дата, автор; без места)</translation>
    </message>
    <message>
        <source>把全部压缩结果保存到哪里？</source>
        <translation>Куда сохранить все результаты?</translation>
    </message>
    <message>
        <source>保存到文件夹…</source>
        <translation>В папку…</translation>
    </message>
    <message>
        <source>保存在原图旁边（文件名加 %1）</source>
        <translation>Рядом с оригиналами (имена с %1)</translation>
    </message>
    <message>
        <source>选择保存的文件夹</source>
        <translation>Выберите папку для сохранения</translation>
    </message>
</context>
<context>
    <name>BatchList</name>
    <message>
        <source>图片</source>
        <translation>Изображение</translation>
    </message>
    <message>
        <source>原大小</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>压缩后</source>
        <translation>Результат</translation>
    </message>
    <message>
        <source>节省</source>
        <translation>Экономия</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>全部保存</source>
        <translation>Сохранить все</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Ожидание</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>已保存：%1</source>
        <translation>Сохранено: %1</translation>
    </message>
    <message>
        <source>（图片已损坏）</source>
        <translation> (изображение повреждено)</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Отменено</translation>
    </message>
    <message>
        <source>%1 / %2 张</source>
        <translation>%1 / %2 изобр.</translation>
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
        <translation>Velmora  -  Размер: %1KB</translation>
    </message>
    <message>
        <source>（原 %1KB，%2%）</source>
        <translation> (было %1KB, %2%)</translation>
    </message>
</context>
<context>
    <name>FailureWords</name>
    <message>
        <source>（设置无效）</source>
        <translation> (неверные настройки)</translation>
    </message>
    <message>
        <source>（找不到文件）</source>
        <translation> (файл не найден)</translation>
    </message>
    <message>
        <source>（无法读取：没有读取权限）</source>
        <translation> (не читается: нет права на чтение)</translation>
    </message>
    <message>
        <source>（无法读取：这是一个文件夹）</source>
        <translation> (не читается: это папка)</translation>
    </message>
    <message>
        <source>（无法读取：不是普通文件）</source>
        <translation> (не читается: это не обычный файл)</translation>
    </message>
    <message>
        <source>（无法读取文件）</source>
        <translation> (не удаётся прочитать файл)</translation>
    </message>
    <message>
        <source>（无法读取：不是支持的图片格式）</source>
        <translation> (не читается: формат изображения не поддерживается)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种图片）</source>
        <translation> (не читается: такой вид изображения не поддерживается)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种 %1 图片）</source>
        <translation> (не читается: такой вид изображения %1 не поддерживается)</translation>
    </message>
    <message>
        <source>（无法读取：图片已损坏）</source>
        <translation> (не читается: изображение повреждено)</translation>
    </message>
    <message>
        <source>（图片过大：%1×%2）</source>
        <translation> (изображение слишком велико: %1×%2)</translation>
    </message>
    <message>
        <source>（内存不足，无法读取图片）</source>
        <translation> (недостаточно памяти, чтобы прочитать изображение)</translation>
    </message>
    <message>
        <source>（临时文件夹无法使用）</source>
        <translation> (временная папка недоступна)</translation>
    </message>
    <message>
        <source>（无法写入压缩结果）</source>
        <translation> (не удаётся записать результат)</translation>
    </message>
    <message>
        <source>（无法压缩到目标大小）</source>
        <translation> (не удаётся сжать до нужного размера)</translation>
    </message>
    <message>
        <source>（图片过大：JPEG 每边最多 %1 像素）</source>
        <translation> (изображение слишком велико: в JPEG не больше %1 пикселей по стороне)</translation>
    </message>
    <message>
        <source>（转换失败）</source>
        <translation> (преобразование не удалось)</translation>
    </message>
    <message>
        <source>（还没有图片）</source>
        <translation> (изображения ещё нет)</translation>
    </message>
    <message>
        <source>（压缩率须为 1 到 100）</source>
        <translation> (качество должно быть от 1 до 100)</translation>
    </message>
    <message>
        <source>（柔化率须为 0 到 100）</source>
        <translation> (сглаживание должно быть от 0 до 100)</translation>
    </message>
    <message>
        <source>（宽度和高度不能为负数）</source>
        <translation> (ширина и высота не могут быть отрицательными)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>宽度</source>
        <translation>Шир.</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Выс.</translation>
    </message>
    <message>
        <source>压缩优化</source>
        <translation>Оптимиз.</translation>
    </message>
    <message>
        <source>灰度图片</source>
        <translation>Серое</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>压缩率</source>
        <comment>the JPEG quality, 1 to 100</comment>
        <translation>Качество</translation>
    </message>
    <message>
        <source>柔化率</source>
        <comment>the smoothing, 0 to 100</comment>
        <translation>Сглаж.</translation>
    </message>
    <message>
        <source>图片已损坏，只显示了能读出的部分</source>
        <translation>Изображение повреждено: показана только читаемая часть</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Ожидание</translation>
    </message>
    <message>
        <source>保存中</source>
        <translation>Сохранение</translation>
    </message>
</context>
<context>
    <name>OpenDialog</name>
    <message>
        <source>图片文件(%1);;所有文件(*)</source>
        <translation>Изображения (%1);;Все файлы (*)</translation>
    </message>
    <message>
        <source>打开图片</source>
        <translation>Открыть изображение</translation>
    </message>
</context>
<context>
    <name>PictureBox</name>
    <message>
        <source>把图片拖到这里

%1

或按 Ctrl+O 打开图片</source>
        <translation>Перетащите изображение сюда

%1

или нажмите Ctrl+O, чтобы открыть</translation>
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
        <translation>Диск</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Папка</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
</context>
<context>
    <name>SaveView</name>
    <message>
        <source>图片文件(*.jpg *.jpeg)</source>
        <translation>Изображения JPEG (*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>信息：</source>
        <translation>Информация:</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>нет права на запись</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>папка не существует</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>диск заполнен</translation>
    </message>
    <message>
        <source>只读的磁盘</source>
        <translation>диск только для чтения</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>это папка</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>слишком длинное имя файла</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>не удаётся записать файл</translation>
    </message>
    <message>
        <source>“%1”已存在。要替换它吗？</source>
        <translation>«%1» уже существует. Заменить?</translation>
    </message>
    <message>
        <source>“%1”是原图。要用压缩后的图片替换原图吗？原图将无法恢复。</source>
        <translation>«%1» — это оригинал. Заменить оригинал сжатым изображением? Восстановить оригинал будет нельзя.</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Сохранено</translation>
    </message>
    <message>
        <source>保存失败（%1）</source>
        <translation>Не удалось сохранить (%1)</translation>
    </message>
    <message>
        <source>没有找到图片查看器（xdg-open），无法全屏显示。可以安装 xdg-utils，或先保存图片再打开。</source>
        <translation>Программа просмотра изображений (xdg-open) не найдена, полноэкранный показ невозможен. Установите xdg-utils или сначала сохраните изображение и откройте его.</translation>
    </message>
</context>
</TS>
