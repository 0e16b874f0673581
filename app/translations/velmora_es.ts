<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="zh_CN">
<context>
    <name>BatchConversion</name>
    <message>
        <source>“%1”已存在，没有替换</source>
        <translation>«%1» ya existe; no se reemplazó</translation>
    </message>
</context>
<context>
    <name>BatchDestination</name>
    <message>
        <source>保留拍摄信息（相机、日期、作者，不含位置）</source>
        <translation>Conservar los datos de la foto (cámara, fecha, autor; sin ubicación)</translation>
    </message>
    <message>
        <source>把全部压缩结果保存到哪里？</source>
        <translation>¿Dónde guardar todos los resultados?</translation>
    </message>
    <message>
        <source>保存到文件夹…</source>
        <translation>En una carpeta…</translation>
    </message>
    <message>
        <source>保存在原图旁边（文件名加 %1）</source>
        <translation>Junto a los originales (nombres con %1)</translation>
    </message>
    <message>
        <source>选择保存的文件夹</source>
        <translation>Elegir la carpeta de destino</translation>
    </message>
</context>
<context>
    <name>BatchList</name>
    <message>
        <source>图片</source>
        <translation>Imagen</translation>
    </message>
    <message>
        <source>原大小</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>压缩后</source>
        <translation>Resultado</translation>
    </message>
    <message>
        <source>节省</source>
        <translation>Ahorro</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>全部保存</source>
        <translation>Guardar todo</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>En espera</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Listo</translation>
    </message>
    <message>
        <source>已保存：%1</source>
        <translation>Guardado: %1</translation>
    </message>
    <message>
        <source>（图片已损坏）</source>
        <translation> (imagen dañada)</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelado</translation>
    </message>
    <message>
        <source>%1 / %2 张</source>
        <translation>%1 / %2 imágenes</translation>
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
        <translation>Velmora  -  Tamaño: %1KB</translation>
    </message>
    <message>
        <source>（原 %1KB，%2%）</source>
        <translation> (antes %1KB, %2%)</translation>
    </message>
</context>
<context>
    <name>FailureWords</name>
    <message>
        <source>（设置无效）</source>
        <translation> (ajustes no válidos)</translation>
    </message>
    <message>
        <source>（找不到文件）</source>
        <translation> (archivo no encontrado)</translation>
    </message>
    <message>
        <source>（无法读取：没有读取权限）</source>
        <translation> (no se puede leer: sin permiso de lectura)</translation>
    </message>
    <message>
        <source>（无法读取：这是一个文件夹）</source>
        <translation> (no se puede leer: es una carpeta)</translation>
    </message>
    <message>
        <source>（无法读取：不是普通文件）</source>
        <translation> (no se puede leer: no es un archivo normal)</translation>
    </message>
    <message>
        <source>（无法读取文件）</source>
        <translation> (no se puede leer el archivo)</translation>
    </message>
    <message>
        <source>（无法读取：不是支持的图片格式）</source>
        <translation> (no se puede leer: formato de imagen no admitido)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种图片）</source>
        <translation> (no se puede leer: este tipo de imagen no es compatible)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种 %1 图片）</source>
        <translation> (no se puede leer: este tipo de imagen %1 no es compatible)</translation>
    </message>
    <message>
        <source>（无法读取：图片已损坏）</source>
        <translation> (no se puede leer: la imagen está dañada)</translation>
    </message>
    <message>
        <source>（图片过大：%1×%2）</source>
        <translation> (imagen demasiado grande: %1×%2)</translation>
    </message>
    <message>
        <source>（内存不足，无法读取图片）</source>
        <translation> (no hay memoria suficiente para leer la imagen)</translation>
    </message>
    <message>
        <source>（临时文件夹无法使用）</source>
        <translation> (no se puede usar la carpeta temporal)</translation>
    </message>
    <message>
        <source>（无法写入压缩结果）</source>
        <translation> (no se puede escribir el resultado)</translation>
    </message>
    <message>
        <source>（无法压缩到目标大小）</source>
        <translation> (no se puede alcanzar el tamaño objetivo)</translation>
    </message>
    <message>
        <source>（图片过大：JPEG 每边最多 %1 像素）</source>
        <translation> (imagen demasiado grande: JPEG admite como máximo %1 píxeles por lado)</translation>
    </message>
    <message>
        <source>（转换失败）</source>
        <translation> (la conversión ha fallado)</translation>
    </message>
    <message>
        <source>（还没有图片）</source>
        <translation> (todavía no hay imagen)</translation>
    </message>
    <message>
        <source>（压缩率须为 1 到 100）</source>
        <translation> (la calidad debe ser de 1 a 100)</translation>
    </message>
    <message>
        <source>（柔化率须为 0 到 100）</source>
        <translation> (el suavizado debe ser de 0 a 100)</translation>
    </message>
    <message>
        <source>（宽度和高度不能为负数）</source>
        <translation> (el ancho y el alto no pueden ser negativos)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>宽度</source>
        <translation>Ancho</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Alto</translation>
    </message>
    <message>
        <source>压缩优化</source>
        <translation>Optimizar</translation>
    </message>
    <message>
        <source>灰度图片</source>
        <translation>Grises</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Guardar imagen</translation>
    </message>
    <message>
        <source>压缩率</source>
        <comment>the JPEG quality, 1 to 100</comment>
        <translation>Calidad</translation>
    </message>
    <message>
        <source>柔化率</source>
        <comment>the smoothing, 0 to 100</comment>
        <translation>Suavizar</translation>
    </message>
    <message>
        <source>图片已损坏，只显示了能读出的部分</source>
        <translation>La imagen está dañada: solo se muestra la parte legible</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>En espera</translation>
    </message>
    <message>
        <source>保存中</source>
        <translation>Guardando</translation>
    </message>
</context>
<context>
    <name>OpenDialog</name>
    <message>
        <source>图片文件(%1);;所有文件(*)</source>
        <translation>Imágenes (%1);;Todos los archivos (*)</translation>
    </message>
    <message>
        <source>打开图片</source>
        <translation>Abrir imagen</translation>
    </message>
</context>
<context>
    <name>PictureBox</name>
    <message>
        <source>把图片拖到这里

%1

或按 Ctrl+O 打开图片</source>
        <translation>Arrastre una imagen aquí

%1

o pulse Ctrl+O para abrir una</translation>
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
        <translation>Unidad</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Carpeta</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Desconocido</translation>
    </message>
</context>
<context>
    <name>SaveView</name>
    <message>
        <source>图片文件(*.jpg *.jpeg)</source>
        <translation>Imágenes JPEG (*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>信息：</source>
        <translation>Información:</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>sin permiso de escritura</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>la carpeta no existe</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>el disco está lleno</translation>
    </message>
    <message>
        <source>只读的磁盘</source>
        <translation>disco de solo lectura</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>es una carpeta</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>el nombre de archivo es demasiado largo</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>no se puede escribir el archivo</translation>
    </message>
    <message>
        <source>“%1”已存在。要替换它吗？</source>
        <translation>«%1» ya existe. ¿Reemplazarlo?</translation>
    </message>
    <message>
        <source>“%1”是原图。要用压缩后的图片替换原图吗？原图将无法恢复。</source>
        <translation>«%1» es el original. ¿Reemplazar el original por la imagen comprimida? El original no se podrá recuperar.</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Guardado</translation>
    </message>
    <message>
        <source>保存失败（%1）</source>
        <translation>No se pudo guardar (%1)</translation>
    </message>
    <message>
        <source>没有找到图片查看器（xdg-open），无法全屏显示。可以安装 xdg-utils，或先保存图片再打开。</source>
        <translation>No se encontró ningún visor de imágenes (xdg-open); no se puede mostrar a pantalla completa. Instale xdg-utils o guarde primero la imagen y ábrala.</translation>
    </message>
</context>
</TS>
